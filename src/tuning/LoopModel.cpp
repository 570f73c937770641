/*
 * Runs the discrete loop model from the header sample by sample. `response` returns the current
 * trace, and `clampedSamples` counts the samples where the drive hit the voltage limit. Both call
 * one private `simulate`, which keeps the last `mostDelay` currents so that the error sees the
 * current from `d` samples earlier.
 */
#include "tuning/LoopModel.h"

#include <algorithm>
#include <array>
#include <cmath>

QVector<float> LoopModel::response(CurrentLoopGains gains, double step, int samples) const
{
    return simulate(gains, step, samples, nullptr);
}

int LoopModel::clampedSamples(CurrentLoopGains gains, double step, int samples) const
{
    int clamped = 0;
    simulate(gains, step, samples, &clamped);
    return clamped;
}

QVector<float> LoopModel::simulate(CurrentLoopGains gains, double step, int samples, int *clamped) const
{
    QVector<float> out(samples);
    // A delay outside 1 to `mostDelay` is clamped, so `earlier[d - 1]` stays inside the array; a
    // delay of 0 runs as 1.
    const int d = std::clamp(delay, 1, mostDelay);
    std::array<double, mostDelay> earlier {};
    double current = 0;
    double integral = 0;
    const double kp = perKp * gains.kp;
    const double ki = perKi * gains.ki;
    for (int k = 0; k < samples; ++k) {
        out[k] = float(current);
        // The delay line starts at zero, so for the first `d` samples the error equals the whole
        // step.
        const double error = step - earlier[d - 1];
        const double wanted = kp * error + integral + ki * error;
        const double drive = std::clamp(wanted, -limit, limit);
        if (clamped && drive != wanted)
            ++*clamped;
        // The integral grows when the drive is unclamped. It also grows when the drive is clamped
        // but the error would bring the drive back inside the limit: clamped high with an error of
        // zero or below, or clamped low with a positive error.
        if (drive == wanted || (wanted > limit) != (error > 0))
            integral += ki * error;
        for (int j = mostDelay - 1; j > 0; --j)
            earlier[j] = earlier[j - 1];
        earlier[0] = current;
        // With pole 0.98 and a drive held at 1, the current goes 0, 0.02, 0.0396, and so on.
        current = pole * current + (1.0 - pole) * drive;
    }
    return out;
}

double LoopModel::timeConstantSamples() const
{
    // With pole 0.98 this gives -1 / ln(0.98), about 49.5 samples; a pole outside (0, 1) gives 0.
    return pole > 0 && pole < 1 ? -1.0 / std::log(pole) : 0.0;
}

QString LoopModel::text() const
{
    return QStringLiteral("time constant %1 samples, delay %2 sample%3, %4 A per A of error per Kp unit, "
                          "%5 per Ki unit, %6")
        .arg(timeConstantSamples(), 0, 'f', 1)
        .arg(delay)
        .arg(delay == 1 ? QString() : QStringLiteral("s"))
        .arg(perKp, 0, 'g', 3)
        .arg(perKi, 0, 'g', 3)
        .arg(limitSeen() ? QStringLiteral("limit %1 A").arg(limit, 0, 'g', 3) : QStringLiteral("limit not reached"));
}
