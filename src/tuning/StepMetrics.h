#pragma once

#include <QList>
#include <QStringList>
#include <QVector>
#include <optional>

// Figures of merit of a captured current step, in samples and percent.
// Rise, overshoot and settling are measured against the level the response
// ends at (the mean of its last samples), the steady-state error against the
// commanded test current.
//
// A real capture carries noise of a few counts of 1/1024 A and now and then
// a damaged sample, so before anything is measured single-sample spikes (a
// value its neighbours do not confirm) are replaced by their neighbours, and
// the noise floor is estimated from the settled end of the window: a peak
// within the noise is no overshoot, the settling band is never narrower than
// the noise, and an end that still creeps or swings is called so instead of
// being averaged into a level.
struct StepMetrics {
    static constexpr int finalSamples = 20;
    static constexpr float settlingBand = 0.02f;
    // The end of the window judged for noise, creep and swing.
    static constexpr int settledSamples = 50;
    // One count of the drive's current measurement.
    static constexpr float countAmperes = 1.0f / 1024.0f;
    // Below this test current one count is more than 1 % of the step: no end
    // error can be judged.
    static constexpr float leastMeaningfulCurrent = 0.1f;
    // Below this the noise alone is a few percent of the step.
    static constexpr float noisyCurrent = 0.3f;

    std::optional<float> riseSamples;       // 10 % to 90 % of the final level
    std::optional<float> overshootPercent;  // peak above the final level
    std::optional<int> settlingSamples;     // first sample from which it stays within 2 %
    std::optional<float> steadyStateError;  // test current - final level, amperes
    float finalLevel = 0;

    float noiseFloor = 0;        // rms of the settled end about its trend, amperes
    QList<int> spikes;           // samples rejected as single-sample spikes
    bool startsAtLevel = false;  // sample 0 already at the level: no rise to measure
    bool creeping = false;       // the end still moves by more than 1 % of the level
    bool ringing = false;        // the end swings across the band
    bool inverted = false;       // the response ends on the other side of zero
    bool slopeLimited = false;   // a straight-ramp rise: the bridge's voltage limit
    bool tooSmallCurrent = false; // below leastMeaningfulCurrent
    bool smallCurrent = false;   // below noisyCurrent

    // The band settling is judged in, amperes.
    float band() const;
    // What the figures do not say by themselves ("spike at sample 0 rejected").
    QStringList notes() const;

    // Nothing is measured without a step (test current 0) or a response.
    static StepMetrics of(const QVector<float> &response, float testCurrent);
    // The response with its single-sample spikes replaced; their samples in *spikes.
    static QVector<float> withoutSpikes(const QVector<float> &response, float testCurrent, QList<int> *spikes = nullptr);
};
