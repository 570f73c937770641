/*
 * Simulates a drive's current loop: a PI controller drives an R-L winding through a supply-limited
 * bridge and sees the current a few samples late, and the result is recorded as a step response.
 * handleWrite reacts to the step-test and auto-tune registers of a DriveModel. It reads the gains
 * from RAM registers 0 and 1, and the amplitude and resistance as counts of 1/1024. capturedSample
 * serves the stored capture only while test mode is on.
 */
#include "CurrentLoopModel.h"

#include "DriveModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace {
constexpr double voltsPerAmperePerKp = 0.01;
constexpr double voltsPerAmpereSecondPerKi = 50.0;
constexpr double autoTuneBandwidthRadS = 2.0 * std::numbers::pi * 1000.0;
// A winding never has less resistance than its leads.
constexpr double minimumResistanceOhm = 0.05;

// Rounds, then clamps to the register range, so -3.2 becomes 0 and 70000 becomes 65535.
quint16 toGain(double value)
{
    return quint16(std::clamp(std::lround(value), 0L, 65535L));
}

// Amperes become counts of 1/1024 A, so 1.5 A gives 1536; the result is clamped to int16.
qint16 toSample(double amperes)
{
    return qint16(std::clamp(std::lround(amperes * 1024.0), -32768L, 32767L));
}
} // namespace

QVector<qint16> CurrentLoopModel::stepResponse(quint16 kp, quint16 ki, double amplitudeA, double resistanceOhm,
                                               quint32 noiseSeed) const
{
    const double r = std::max(resistanceOhm, minimumResistanceOhm);
    const double kpVA = kp * voltsPerAmperePerKp * loopScale;
    const double kiVAs = ki * voltsPerAmpereSecondPerKi * loopScale;
    // The clamp keeps earlier[delay - 1] inside the array.
    const int delay = std::clamp(loopDelaySamples, 1, mostLoopDelay);
    // Exact step of the R-L winding over one sample with the bridge voltage held.
    const double decay = std::exp(-r * sampleTimeS / inductanceH);

    QVector<qint16> samples(sampleCount);
    double current = 0;
    // What the controller sees: the current `delay` samples earlier.
    std::array<double, mostLoopDelay> earlier {};
    double integral = 0;
    quint32 noiseState = noiseSeed;
    for (int k = 0; k < sampleCount; ++k) {
        // A linear congruential step, so the same seed always gives the same noise; the noise lies
        // in [-noiseCounts, noiseCounts].
        noiseState = noiseState * 1664525u + 1013904223u;
        const int noise = noiseCounts > 0 ? int(noiseState >> 16) % (2 * noiseCounts + 1) - noiseCounts : 0;
        // Recorded before this sample's update, so samples[0] holds only noise.
        samples[k] = qint16(std::clamp(int(toSample(current)) + noise, -32768, 32767));

        const double measured = earlier[delay - 1];
        const double error = amplitudeA - measured;
        const double wanted = kpVA * error + integral + kiVAs * error * sampleTimeS;
        const double volts = std::clamp(wanted, -supplyV, supplyV);
        // The integral holds still while the bridge is saturated in the
        // direction it would push further.
        if (volts == wanted || (wanted > supplyV) != (error > 0))
            integral += kiVAs * error * sampleTimeS;
        for (int d = mostLoopDelay - 1; d > 0; --d)
            earlier[d] = earlier[d - 1];
        earlier[0] = current;
        // Settles at volts / r once the bridge voltage holds steady.
        current = current * decay + (1.0 - decay) * volts / r;
    }
    return samples;
}

CurrentLoopModel::Gains CurrentLoopModel::autoTune(double resistanceOhm) const
{
    const double r = std::max(resistanceOhm, minimumResistanceOhm);
    // The drive knows its own gain scaling.
    return {toGain(inductanceH * autoTuneBandwidthRadS / voltsPerAmperePerKp / loopScale),
            toGain(r * autoTuneBandwidthRadS / voltsPerAmpereSecondPerKi / loopScale)};
}

double CurrentLoopModel::resistanceOf(const DriveModel &model) const
{
    // A register value of 2048 reads as 2 ohms.
    return model.ram(resistanceRegister) / 1024.0;
}

std::optional<quint16> CurrentLoopModel::capturedSample(int reg) const
{
    const int index = reg - firstSampleRegister;
    // A register outside the capture, or any read outside test mode, yields nothing.
    if (!m_testMode || index < 0 || index >= m_capture.size())
        return std::nullopt;
    return quint16(m_capture[index]);
}

bool CurrentLoopModel::handleWrite(DriveModel &model, int reg, quint16 value)
{
    if (reg == stepTestRegister) {
        model.setRam(reg, value);
        if (value == 1) {
            // The gains and resistance come from the register file, not from the capture.
            m_testMode = false;
            m_capture = stepResponse(model.ram(0), model.ram(1), model.ram(amplitudeRegister) / 1024.0,
                                     resistanceOf(model), m_nextSeed);
            // Advances the seed so that each test run gets different noise.
            m_nextSeed = m_nextSeed * 747796405u + 2891336453u;
        }
        // Any value other than 1 ends test mode and hides the capture.
        m_testMode = value == 1;
        return true;
    }
    if (reg == autoTuneRegister) {
        if (value == 1) {
            // Test mode is off during the tuning and restored afterwards.
            const bool testing = std::exchange(m_testMode, false);
            const Gains gains = autoTune(resistanceOf(model));
            m_testMode = testing;
            model.setRam(0, gains.kp);
            model.setRam(1, gains.ki);
            // Reads back 0 after a run.
            model.setRam(reg, 0);
        } else {
            model.setRam(reg, value);
        }
        return true;
    }
    return false;
}
