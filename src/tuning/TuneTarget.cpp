/*
 * Judges one captured step against the search's target. The step's metrics come first, then the
 * response without its spikes. From that response it decides whether the peak is still rising or
 * lies within the noise, and how far the peak passes the commanded step. It also decides whether
 * the end swings, and whether overshoot and end error meet the target. reason turns a judgement
 * into one line: a verdict that checks causes in a fixed order, then the rejected spikes.
 */
#include "tuning/TuneTarget.h"

#include <algorithm>
#include <cmath>

bool TuneTarget::swinging(const QVector<float> &response, float finalLevel)
{
    // Never narrower than noiseAmperes: a final level of 1.0 A gives 0.02 A, but 0.1 A would give
    // 0.002 A, so about 0.0039 A is used.
    const float band = std::max(StepMetrics::settlingBand * std::abs(finalLevel), noiseAmperes);
    int side = 0;
    int flips = 0;
    for (qsizetype i = std::max<qsizetype>(0, response.size() - swingSamples); i < response.size(); ++i) {
        const float deviation = response[i] - finalLevel;
        // Samples inside the band leave side unchanged, so above, inside, below counts one flip;
        // above, below, above counts two.
        const int now = deviation > band ? 1 : deviation < -band ? -1 : 0;
        if (now != 0 && side != 0 && now != side)
            ++flips;
        if (now != 0)
            side = now;
    }
    return flips >= 2;
}

TuneTarget::Judgement TuneTarget::judge(const QVector<float> &captured) const
{
    Judgement j;
    j.metrics = StepMetrics::of(captured, testCurrent);
    if (!j.metrics.steadyStateError)
        return j; // nothing measured: no step or no capture
    // Judged as the metrics were measured: without the samples rejected as spikes.
    const QVector<float> response = StepMetrics::withoutSpikes(captured, testCurrent);
    // Three times the measured noise floor, but never below noiseAmperes.
    const float noise = std::max(noiseAmperes, 3.0f * j.metrics.noiseFloor);
    const auto peak = std::max_element(response.begin(), response.end());
    // The first highest sample counts; in a 200-sample capture, a peak at index 180 or later is
    // still rising.
    j.stillRising = peak - response.begin() >= response.size() - StepMetrics::finalSamples;
    j.peakInNoise = *peak - j.metrics.finalLevel <= noise;
    // aboveStepPercent stays 0 unless the peak passes the test current by more than the noise:
    // test 1 A, peak 1.08 A gives 8 %.
    if (*peak - testCurrent > noise)
        j.aboveStepPercent = (*peak - testCurrent) / testCurrent * 100.0f;
    const bool swings = j.metrics.ringing || swinging(response, j.metrics.finalLevel);
    // With the default 5 % target, a steering overshoot above 15 % counts as ringing even without
    // a swing.
    j.rings = swings || j.steeringOvershoot() > ringingFactor * overshootPercent;
    j.weak = !j.rings && !j.metrics.riseSamples && !j.metrics.startsAtLevel;
    // A capture that starts at the level, is inverted or was taken at a
    // current too small to judge the end error never counts.
    j.unusable = j.metrics.startsAtLevel || j.metrics.inverted || j.metrics.tooSmallCurrent;
    j.withinOvershoot = !j.rings && !j.weak && !j.unusable && j.steeringOvershoot() <= overshootPercent;
    // Also needs an overshoot figure, a steady end, and an end error within 1 % of the test
    // current (0.01 A at 1 A).
    j.meetsTarget = j.withinOvershoot && j.metrics.overshootPercent && !j.metrics.creeping
        && *j.metrics.overshootPercent <= overshootPercent
        && std::abs(*j.metrics.steadyStateError) <= errorFraction * testCurrent;
    return j;
}

QString TuneTarget::reason(const Judgement &j) const
{
    QString why = verdict(j);
    for (int i : j.metrics.spikes)
        why += QStringLiteral(" (spike at sample %1 rejected)").arg(i);
    return why;
}

QString TuneTarget::verdict(const Judgement &j) const
{
    // The first cause that applies is the one named, so a response that rings is never reported
    // for its overshoot.
    if (j.meetsTarget)
        return QStringLiteral("meets the target");
    if (!j.metrics.steadyStateError)
        return QStringLiteral("nothing to measure");
    if (j.metrics.startsAtLevel)
        return QStringLiteral("rejected: sample 0 already at the level");
    if (j.metrics.inverted)
        return QStringLiteral("rejected: the response is inverted");
    if (j.metrics.tooSmallCurrent)
        return QStringLiteral("rejected: the test current is below 0.1 A");
    if (j.rings)
        return QStringLiteral("rings");
    if (j.weak)
        return QStringLiteral("too little response to measure a rise");
    if (!j.withinOvershoot)
        return QStringLiteral("overshoot %1 % above the %2 % target")
            .arg(double(j.steeringOvershoot()), 0, 'f', 1)
            .arg(double(overshootPercent));
    if (j.metrics.creeping)
        return QStringLiteral("not settled: still moving at the end");
    return QStringLiteral("ends %1 A from the step, more than 1 %").arg(double(*j.metrics.steadyStateError), 0, 'f', 3);
}
