/*
 * Picks a round tick step for a plot axis and writes each tick's text. It also builds time-axis
 * labels that pair a sample with its milliseconds. `along` derives the step and then the decimals
 * from it, and labels each multiple of the step in range through `textOf`; `tickText` uses
 * `textOf` for both halves of its label.
 */
#include "tuning/PlotAxisTicks.h"

#include <algorithm>
#include <cmath>

PlotAxisTicks PlotAxisTicks::along(double from, double to, double lengthPx, double leastSpacingPx)
{
    PlotAxisTicks axis;
    const double low = std::min(from, to);
    const double high = std::max(from, to);
    const double span = high - low;
    if (!std::isfinite(span) || span <= 0 || lengthPx <= 0 || leastSpacingPx <= 0)
        return axis;
    // For a span of 200 samples over 400 px at 50 px, leastStep is 25 and power is 10. Factors 1
    // and 2 give 10 and 20, which fall short, so 5 gives a step of 50.
    const double leastStep = span * leastSpacingPx / lengthPx;
    const double power = std::pow(10.0, std::floor(std::log10(leastStep)));
    double step = power;
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        // The slack lets a leastStep that is a round value up to rounding error pick that value
        // rather than the next factor.
        if (factor * power >= leastStep * (1 - 1e-9)) {
            step = factor * power;
            break;
        }
    }
    axis.step = step;
    // A step of 50 gives log10 of about 1.7, so decimals is max(0, -1) = 0. A step of 0.2 gives
    // floor(-0.7) = -1, so 1 decimal.
    axis.decimals = std::max(0, int(-std::floor(std::log10(step) + 1e-9)));
    // Within the range, with half a thousandth of a step of slack for rounding.
    const double first = std::ceil(low / step - 1e-6);
    const double last = std::floor(high / step + 1e-6);
    // The 1000-tick cap bounds the loop however small the step is against the range.
    for (double n = first; n <= last && axis.ticks.size() < 1000; ++n) {
        const double value = n * step;
        axis.ticks.append({value, textOf(value, axis.decimals)});
    }
    return axis;
}

QString PlotAxisTicks::textOf(double value, int decimals)
{
    const double rounded = std::round(value * std::pow(10.0, decimals)) / std::pow(10.0, decimals);
    // A value that rounds to zero prints unsigned, so no "-0.0" appears.
    if (rounded == 0)
        return QString::number(0.0, 'f', decimals);
    const QString digits = QString::number(std::abs(rounded), 'f', decimals);
    return rounded < 0 ? QStringLiteral("\u2212") + digits : digits;
}

namespace PlotTimeAxis {
QString title()
{
    return QStringLiteral("sample");
}

int msDecimals(double stepSamples, double samplePeriodMs)
{
    const double stepMs = std::abs(stepSamples * samplePeriodMs);
    // For a step of 50 samples at 0.125 ms the step is 6.25 ms. That is not whole at 0 or 1
    // decimals, and 625 is whole at 2, so 2 is returned.
    for (int decimals = 0; decimals < 3; ++decimals) {
        const double scaled = stepMs * std::pow(10.0, decimals);
        if (std::abs(scaled - std::round(scaled)) < 1e-6 * std::max(1.0, scaled))
            return decimals;
    }
    return 3;
}

QString tickText(double sample, int sampleDecimals, std::optional<double> samplePeriodMs, int msDecimals)
{
    const QString samples = PlotAxisTicks::textOf(sample, sampleDecimals);
    if (!samplePeriodMs || *samplePeriodMs <= 0)
        return samples;
    const double ms = sample * *samplePeriodMs;
    // The zero instant is printed without decimals, whatever the step needs.
    return samples + QStringLiteral(" \u00B7 ") + PlotAxisTicks::textOf(ms, ms == 0 ? 0 : msDecimals)
        + QStringLiteral(" ms");
}
} // namespace PlotTimeAxis
