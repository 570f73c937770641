#pragma once

#include "tuning/CurrentLoopGains.h"

#include <QString>
#include <QVector>

// A small discrete model of the drive's closed current loop, in the drive's
// own register units, so the drive's unknown gain scaling drops out:
//
//   i[k+1] = pole * i[k] + (1 - pole) * x[k]
//   x[k]   = clamp(perKp * Kp * e + s + perKi * Ki * e, -limit, limit)
//   e      = step - i[k - delay],   s += perKi * Ki * e (held while clamped)
//
// x is the current the bridge's voltage would drive through the winding in
// the steady state; the winding pole sets the time constant, the delay is
// the drive's conversion and computation time, the limit its supply voltage.
struct LoopModel {
    static constexpr int mostDelay = 3;
    // A limit no capture reached is not known: the model then has none.
    static constexpr double unseenLimit = 1e3;

    double pole = 0.98;   // the winding's decay per sample
    double perKp = 0.005; // amperes driven per ampere of error per register unit of Kp
    double perKi = 0.0006; // integral gain per sample per register unit of Ki
    double limit = unseenLimit; // amperes at the bridge's full voltage
    int delay = 1;        // samples

    // The response to a step of `step` amperes, as the drive would capture it (without noise).
    QVector<float> response(CurrentLoopGains gains, double step, int samples = 200) const;

private:
    QVector<float> simulate(CurrentLoopGains gains, double step, int samples, int *clamped) const;

public:
    // The samples at which the bridge's voltage limit clamps the drive.
    int clampedSamples(CurrentLoopGains gains, double step, int samples = 200) const;
    bool limitSeen() const { return limit < unseenLimit; }
    // The winding's time constant in samples.
    double timeConstantSamples() const;
    // "time constant 80.1 samples, delay 1 sample, ..."
    QString text() const;
};
