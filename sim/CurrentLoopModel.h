#pragma once

#include <QVector>
#include <QtGlobal>
#include <optional>

class DriveModel;

// The drive's current loop on one motor phase: a PI controller driving an
// R-L winding through a PWM bridge that cannot give more than the supply
// voltage. The controller works on the current measured one sample earlier
// (the time the drive needs to convert and compute), so too high a Kp rings.
//
// Gains travel as the drive keeps them in registers 0 and 1:
//   proportional gain in V/A = Kp / 100, integral gain in V/(A s) = Ki x 50,
// so the factory Kp 1000 / Ki 200 give a loop of about 5000 rad/s on the
// factory 2 ohm winding and a 2 mH phase.
//
// Register 2 <- 1 runs the step test and puts the drive in test mode, in
// which registers 5 to 204 read as the captured samples (amperes x 1024,
// two's complement) instead of the parameters that live among them;
// register 2 <- 0 ends test mode and shows the parameters again.
class CurrentLoopModel {
public:
    static constexpr int stepTestRegister = 2;
    static constexpr int amplitudeRegister = 4;
    static constexpr int firstSampleRegister = 5;
    static constexpr int sampleCount = 200;
    static constexpr int resistanceRegister = 74;
    static constexpr int autoTuneRegister = 97;

    struct Gains {
        quint16 kp = 0;
        quint16 ki = 0;
    };

    static constexpr quint32 firstNoiseSeed = 0x2545F491u;
    static constexpr double leastLoopScale = 0.05;
    static constexpr double mostLoopScale = 20.0;
    static constexpr int mostLoopDelay = 3;

    double inductanceH = 0.002;     // the simulator's motor phase
    double supplyV = 24.0;
    double sampleTimeS = 25e-6;
    int noiseCounts = 3;            // measurement noise, +- counts of 1/1024 A
    // A drive the tool does not know: both gains' volts per register unit
    // times this, and the controller acting on the current measured this
    // many samples earlier (1 to 3).
    double loopScale = 1.0;
    int loopDelaySamples = 1;

    // The response to a step of amplitudeA from standstill, sampleCount
    // samples in amperes x 1024, starting at the step; the noise is the
    // sequence that starts at noiseSeed.
    QVector<qint16> stepResponse(quint16 kp, quint16 ki, double amplitudeA, double resistanceOhm,
                                 quint32 noiseSeed = firstNoiseSeed) const;

    // Each capture of the drive has fresh noise, as a real drive's has; the
    // first one after this starts at seed, so a test can repeat a series.
    void setNoiseSeed(quint32 seed) { m_nextSeed = seed; }

    // Gains that cancel the winding's time constant with the integral term
    // and give a closed loop of about 1 kHz.
    Gains autoTune(double resistanceOhm) const;

    // Carries out a write to one of the current loop's command registers on
    // the register file; returns false for any other register.
    bool handleWrite(DriveModel &model, int reg, quint16 value);

    bool inTestMode() const { return m_testMode; }
    // What a read of reg shows in test mode; nothing where the register file shows through.
    std::optional<quint16> capturedSample(int reg) const;

private:
    double resistanceOf(const DriveModel &model) const;

    bool m_testMode = false;
    QVector<qint16> m_capture;
    quint32 m_nextSeed = firstNoiseSeed;
};
