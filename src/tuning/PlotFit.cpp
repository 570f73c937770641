/*
 * Computes the rectangle that Fit zooms to. The sample range comes from `StepMetrics` settling
 * times, the current range from the curves' samples within that range, and margins are then added
 * on three sides.
 */
#include "tuning/PlotFit.h"

#include "tuning/StepMetrics.h"

#include <algorithm>
#include <cmath>

std::optional<PlotView::View> PlotFit::viewOf(const QList<QVector<float>> &curves, float testCurrent)
{
    int lastSample = -1;
    for (const QVector<float> &curve : curves)
        lastSample = std::max(lastSample, int(curve.size()) - 1);
    if (lastSample < 1)
        return std::nullopt;

    // Twice the settling time shows the settled level beside the rise; an
    // unsettled response is shown whole.
    int end = leastSamples;
    for (const QVector<float> &curve : curves) {
        if (curve.size() < 2)
            continue;
        const StepMetrics metrics = StepMetrics::of(curve, testCurrent);
        // A curve that settles at sample 30 asks for 60 samples; a curve with no settling sample
        // asks for its whole length.
        end = std::max(end, metrics.settlingSamples ? 2 * *metrics.settlingSamples : int(curve.size()) - 1);
    }
    end = std::min(end, lastSample);

    float low = std::min(0.0f, testCurrent);
    float high = std::max(0.0f, testCurrent);
    for (const QVector<float> &curve : curves) {
        for (int i = 0; i <= end && i < curve.size(); ++i) {
            // Non-finite samples are skipped so they cannot spoil the minimum and maximum.
            if (!std::isfinite(curve[i]))
                continue;
            low = std::min(low, curve[i]);
            high = std::max(high, curve[i]);
        }
    }
    const float extent = high - low;
    // The test is written this way so a NaN extent is refused too.
    if (!(extent > 0))
        return std::nullopt;
    const float pad = float(margin) * extent;
    PlotView::View view;
    view.viewLeft = 0;
    // With end 60 the width is ceil(66) = 66, held to the last sample.
    view.viewWidth = qint16(std::min(lastSample, int(std::ceil(end * (1 + margin)))));
    view.viewTop = high + pad;
    // The height is negative, as `View` expects: the bottom edge lies at low - pad.
    view.viewHeight = -(extent + 2 * pad);
    return view;
}
