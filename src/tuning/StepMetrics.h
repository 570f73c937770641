#pragma once

#include <QVector>
#include <optional>

// Figures of merit of a captured current step, in samples and percent.
// Rise, overshoot and settling are measured against the level the response
// ends at (the mean of its last samples), the steady-state error against the
// commanded test current.
struct StepMetrics {
    static constexpr int finalSamples = 20;
    static constexpr float settlingBand = 0.02f;

    std::optional<float> riseSamples;       // 10 % to 90 % of the final level
    std::optional<float> overshootPercent;  // peak above the final level
    std::optional<int> settlingSamples;     // first sample from which it stays within 2 %
    std::optional<float> steadyStateError;  // test current - final level, amperes
    float finalLevel = 0;

    // Nothing is measured without a step (test current 0) or a response.
    static StepMetrics of(const QVector<float> &response, float testCurrent);
};
