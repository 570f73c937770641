#include "tuning/StepMetrics.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {
// Where the response first reaches level, interpolated between samples.
std::optional<float> firstCrossing(const QVector<float> &response, float level)
{
    for (int i = 0; i < response.size(); ++i) {
        if (response[i] >= level) {
            if (i == 0)
                return 0.0f;
            const float before = response[i - 1];
            return float(i - 1) + (level - before) / (response[i] - before);
        }
    }
    return std::nullopt;
}
} // namespace

StepMetrics StepMetrics::of(const QVector<float> &response, float testCurrent)
{
    StepMetrics metrics;
    if (response.size() < finalSamples || !(testCurrent > 0))
        return metrics;
    const float final = std::accumulate(response.end() - finalSamples, response.end(), 0.0f) / finalSamples;
    metrics.finalLevel = final;
    metrics.steadyStateError = testCurrent - final;
    // A response that never got going has no rise to measure.
    if (final < 0.1f * testCurrent)
        return metrics;

    const auto rise10 = firstCrossing(response, 0.1f * final);
    const auto rise90 = firstCrossing(response, 0.9f * final);
    if (rise10 && rise90)
        metrics.riseSamples = *rise90 - *rise10;

    const float peak = *std::max_element(response.begin(), response.end());
    metrics.overshootPercent = std::max(0.0f, (peak - final) / final * 100.0f);

    const float band = settlingBand * final;
    int settled = int(response.size());
    while (settled > 0 && std::abs(response[settled - 1] - final) <= band)
        --settled;
    if (settled < response.size() - finalSamples / 2)
        metrics.settlingSamples = settled;
    return metrics;
}
