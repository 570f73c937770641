#pragma once

#include "tuning/StepMetrics.h"

#include <QString>
#include <QVector>
#include <algorithm>

// What a gain search aims at, and how it judges one captured step against it:
// the overshoot within the target, the steady-state error at the end of the
// window within 1 % of the step, and no ringing.
struct TuneTarget {
    static constexpr float defaultOvershootPercent = 5.0f;
    static constexpr float errorFraction = 0.01f;
    // Overshoot above this many times the target counts as ringing.
    static constexpr float ringingFactor = 3.0f;
    // The part of the window looked at for a current still swinging.
    static constexpr int swingSamples = 50;
    // Below this (amperes) a deviation is the measurement's own noise: a few
    // counts of the drive's 1/1024 A.
    static constexpr float noiseAmperes = 4.0f / 1024.0f;

    float overshootPercent = defaultOvershootPercent;
    float testCurrent = 1.0f; // amperes

    struct Judgement {
        StepMetrics metrics;
        bool rings = false;           // overshoot far above the target, or still swinging at the end
        bool weak = false;            // too little response to measure a rise
        bool stillRising = false;     // the peak lies in the last samples: no overshoot to judge yet
        bool peakInNoise = false;     // the peak stands above the final level by no more than the noise
        float aboveStepPercent = 0;   // the peak above the commanded step, beyond the noise
        bool unusable = false;        // starts at the level, inverted, or too small a current to judge
        bool withinOvershoot = false; // measurable, not ringing, overshoot within the target
        bool meetsTarget = false;     // within the overshoot and the steady-state error

        // The overshoot the search steers by: the peak above the final level,
        // unless the response is still rising at the end of the window or
        // its peak is only noise (a small response measures its own noise as
        // a large percentage); and in any case the peak above the step.
        float steeringOvershoot() const
        {
            const float aboveFinal = stillRising || peakInNoise || !metrics.overshootPercent ? 0.0f : *metrics.overshootPercent;
            return std::max(aboveFinal, aboveStepPercent);
        }
    };

    Judgement judge(const QVector<float> &response) const;
    // "meets the target", or why not ("overshoot 8.1 % above the 5 % target").
    // Spikes rejected from the capture are named after it.
    QString reason(const Judgement &judgement) const;

    // The current swings about its final level in the last swingSamples:
    // it crosses from above the settling band to below it (or back) at least twice.
    static bool swinging(const QVector<float> &response, float finalLevel);

private:
    QString verdict(const Judgement &judgement) const;
};
