/*
 * Tests StepMetrics::of, which takes a captured current response and the commanded test current
 * and returns rise, overshoot, settling and steady-state error as optional figures, plus flags, a
 * spike list, a noise floor and notes. Responses are built synthetically as first-order rises and
 * damped swings. They are then quantised to counts of 1/1024 A with a repeatable pseudo-random
 * noise, so each case gives the same figures on every run. A table of such captures is checked
 * against Expected field by field, and separate tests cover exact cases and inputs with nothing to
 * measure.
 */
#include "tuning/StepMetrics.h"

#include <QTest>
#include <cmath>

namespace {
// A first-order rise to `final` with time constant tau samples.
QVector<float> firstOrder(float final, float tau, int count = 200)
{
    // final * (1 - e^(-t/tau)), which reaches about 63 % of final at t = tau.
    QVector<float> samples(count);
    for (int t = 0; t < count; ++t)
        samples[t] = final * (1.0f - std::exp(-t / tau));
    return samples;
}
// Counts of 1/1024 A as the drive measures them, with noise uniform in
// +-noiseCounts (a fixed sequence).
QVector<float> captured(const QVector<float> &amperes, int noiseCounts)
{
    QVector<float> samples(amperes.size());
    // A linear congruential step from a fixed seed, so the noise sequence is the same on every
    // run.
    quint32 state = 12345u;
    for (int t = 0; t < amperes.size(); ++t) {
        state = state * 1664525u + 1013904223u;
        // The upper bits modulo 2n + 1 give 0..2n, shifted to -n..+n; with n = 3 that is -3..+3
        // counts.
        const int noise = noiseCounts > 0 ? int(state >> 16) % (2 * noiseCounts + 1) - noiseCounts : 0;
        // Rounded to whole counts before the noise is added, e.g. 0.1 A becomes 102 counts, or
        // 0.0996 A.
        samples[t] = float(std::lround(amperes[t] * 1024.0f) + noise) / 1024.0f;
    }
    return samples;
}

// A loop that overshoots: a damped swing of 20 % settling to `final`.
QVector<float> secondOrder(float final, float swing = 0.2f, float decay = 12.0f, int count = 200)
{
    // A cosine approach to final with time constant 4 samples, plus a sine swing of swing * final
    // that decays with decay samples; a decay of 1e6 in the ringing row keeps the swing almost
    // undamped.
    QVector<float> samples(count);
    for (int t = 0; t < count; ++t)
        samples[t] = final * (1.0f - std::exp(-t / 4.0f) * std::cos(float(M_PI) * t / 8.0f))
            + final * swing * std::exp(-t / decay) * std::sin(float(M_PI) * t / 8.0f);
    return samples;
}

// Defaults describe a clean rise that settles with no flags and overshoot anywhere in 0..100 %.
struct Expected {
    QList<int> spikes;
    float overshootAtMost = 100;
    float overshootAtLeast = 0;
    bool rise = true;
    bool settles = true;
    bool creeping = false;
    bool ringing = false;
    bool inverted = false;
    bool slopeLimited = false;
    bool tooSmall = false;
    bool startsAtLevel = false;
};
} // namespace

// Registered so Expected can be a QTest data column.
Q_DECLARE_METATYPE(Expected)

class StepMetricsTest : public QObject {
    Q_OBJECT
private slots:
    void firstOrderRise()
    {
        // 10-90 % of a first-order rise takes tau x ln 9.
        const StepMetrics m = StepMetrics::of(firstOrder(1.0f, 10.0f), 1.0f);
        QVERIFY(m.riseSamples);
        // 10 * ln 9 is about 21.97 samples.
        QVERIFY2(std::abs(*m.riseSamples - 10.0f * std::log(9.0f)) < 0.3f, qPrintable(QString::number(*m.riseSamples)));
        QCOMPARE(*m.overshootPercent, 0.0f);
        // Within 2 % from tau x ln 50 = 39.1 samples on.
        QCOMPARE(*m.settlingSamples, 40);
        QVERIFY(std::abs(*m.steadyStateError) < 1e-4f);
    }

    void overshootAndSteadyError()
    {
        // Rises at once to 1.2, then stays at 0.9 against a 1 A test current.
        QVector<float> samples(200, 0.9f);
        samples[0] = 0;
        samples[1] = 1.2f;
        // Overshoot is measured against the final level, not the test current: (1.2 - 0.9) / 0.9 =
        // 33.3 %, while the steady error is 1 - 0.9 = 0.1.
        const StepMetrics m = StepMetrics::of(samples, 1.0f);
        QVERIFY(std::abs(*m.overshootPercent - 100.0f / 3.0f) < 0.01f);
        QVERIFY(std::abs(*m.steadyStateError - 0.1f) < 1e-5f);
        QCOMPARE(*m.settlingSamples, 2);
        QVERIFY(std::abs(*m.riseSamples - 0.6f) < 1e-4f); // 0.09 at 0.075, 0.81 at 0.675
    }

    void ringingThatNeverSettles()
    {
        QVector<float> samples(200);
        for (int t = 0; t < 200; ++t)
            samples[t] = 1.0f + 0.5f * float(t % 2 ? 1 : -1);
        const StepMetrics m = StepMetrics::of(samples, 1.0f);
        QVERIFY(!m.settlingSamples);
        QVERIFY(std::abs(*m.overshootPercent - 50.0f) < 0.01f);
    }

    // Real-looking captures: what the figures and flags must say.
    void realCaptures_data()
    {
        QTest::addColumn<QVector<float>>("response");
        QTest::addColumn<float>("testCurrent");
        QTest::addColumn<Expected>("expected");

        // Noise of +-3 counts on a clean 0.1 A step is no overshoot, and it settles.
        QTest::newRow("noise, 0.1 A") << captured(firstOrder(0.1f, 8.0f), 3) << 0.1f
                                      << Expected {.spikes = {}, .overshootAtMost = 0.0f, .settles = true};
        QVector<float> spikeAt0 = captured(firstOrder(1.0f, 8.0f), 3);
        // A full-scale value at sample 0, before the rise begins, is reported as a spike and
        // leaves the overshoot at 0.
        spikeAt0[0] = 1.0f;
        QTest::newRow("spike at sample 0") << spikeAt0 << 1.0f << Expected {.spikes = {0}, .overshootAtMost = 0.0f};
        QVector<float> spikeMid = captured(firstOrder(1.0f, 8.0f), 3);
        // Left in, 2.5 A would read as 150 % overshoot; an overshootAtMost of 0 shows it was
        // rejected.
        spikeMid[90] = 2.5f;
        QTest::newRow("spike of 2.5 A mid-way") << spikeMid << 1.0f << Expected {.spikes = {90}, .overshootAtMost = 0.0f};
        QVector<float> dip = captured(secondOrder(1.0f), 2);
        // A single low sample on a real overshoot is rejected as a spike while the 10..40 %
        // overshoot is still reported.
        dip[140] = 0.2f;
        QTest::newRow("dip on a real overshoot") << dip << 1.0f
                                                 << Expected {.spikes = {140}, .overshootAtMost = 40.0f, .overshootAtLeast = 10.0f};
        QVector<float> creep(200);
        // An extra 0.001 A per sample keeps rising by 0.2 A over the capture, so it does not
        // settle and is flagged as creeping.
        for (int t = 0; t < 200; ++t)
            creep[t] = 0.8f * (1 - std::exp(-t / 8.0f)) + 0.001f * t;
        QTest::newRow("creeping up") << captured(creep, 2) << 1.0f << Expected {.spikes = {}, .settles = false, .creeping = true};
        QTest::newRow("ringing") << captured(secondOrder(1.0f, 0.3f, 1e6f), 2) << 1.0f
                                 << Expected {.spikes = {}, .overshootAtLeast = 10.0f, .settles = false, .ringing = true};
        // A negative response to a positive test current gives no overshoot figure and no rise.
        QTest::newRow("inverted") << captured(firstOrder(-1.0f, 8.0f), 2) << 1.0f
                                  << Expected {.spikes = {}, .rise = false, .settles = false, .inverted = true};
        QVector<float> ramp(200);
        // Climbs 0.05 A per sample and reaches 1 A at sample 20; a straight line like this is
        // flagged slopeLimited.
        for (int t = 0; t < 200; ++t)
            ramp[t] = std::min(1.0f, 0.05f * t);
        QTest::newRow("saturated: a straight ramp") << captured(ramp, 1) << 1.0f << Expected {.spikes = {}, .overshootAtMost = 0.0f, .slopeLimited = true};
        // 0.01 A is about 10 counts, so one count is roughly 10 % of the step.
        QTest::newRow("0.01 A: ten counts") << captured(firstOrder(0.01f, 8.0f), 3) << 0.01f
                                            << Expected {.spikes = {}, .rise = true, .settles = true, .tooSmall = true};
        // Already at the level from sample 0, so there is no rise to time and no overshoot.
        QTest::newRow("already at the level") << captured(QVector<float>(200, 1.0f), 3) << 1.0f
                                              << Expected {.spikes = {}, .overshootAtMost = 0.0f, .rise = false, .startsAtLevel = true};
    }
    void realCaptures()
    {
        QFETCH(QVector<float>, response);
        QFETCH(float, testCurrent);
        QFETCH(Expected, expected);
        const StepMetrics m = StepMetrics::of(response, testCurrent);
        QCOMPARE(m.spikes, expected.spikes);
        // The overshoot figure is present exactly when the response is not flagged inverted.
        QVERIFY(m.overshootPercent.has_value() == !expected.inverted);
        if (m.overshootPercent) {
            QVERIFY2(*m.overshootPercent <= expected.overshootAtMost && *m.overshootPercent >= expected.overshootAtLeast,
                     qPrintable(QString::number(*m.overshootPercent)));
        }
        QCOMPARE(m.riseSamples.has_value(), expected.rise);
        QCOMPARE(m.settlingSamples.has_value(), expected.settles);
        QCOMPARE(m.creeping, expected.creeping);
        QCOMPARE(m.ringing, expected.ringing);
        QCOMPARE(m.inverted, expected.inverted);
        QCOMPARE(m.slopeLimited, expected.slopeLimited);
        QCOMPARE(m.tooSmallCurrent, expected.tooSmall);
        QCOMPARE(m.startsAtLevel, expected.startsAtLevel);
        // Noise of 1/1024 A counts is measured as such, far below the step
        // (a swing at the end is capped as noise, so it is not averaged away).
        if (!expected.ringing)
            QVERIFY2(m.noiseFloor < 0.01f * std::max(testCurrent, 0.3f), qPrintable(QString::number(m.noiseFloor)));
    }

    // What the figures do not say is said in words.
    void notesSayWhatWasRejected()
    {
        QVector<float> spikeAt0 = captured(firstOrder(1.0f, 8.0f), 3);
        spikeAt0[0] = 1.0f;
        // A rejected spike is given as a note naming its sample.
        QCOMPARE(StepMetrics::of(spikeAt0, 1.0f).notes(), QStringList {QStringLiteral("spike at sample 0 rejected")});
        QCOMPARE(StepMetrics::of(captured(firstOrder(0.01f, 8.0f), 3), 0.01f).notes(),
                 QStringList {QStringLiteral("below 0.1 A one count of 1/1024 A is more than 1 % of the step")});
    }

    void nothingToMeasure()
    {
        // No step commanded, no capture, or a drive that did not follow.
        const StepMetrics none = StepMetrics::of(firstOrder(1.0f, 10.0f), 0.0f);
        QVERIFY(!none.riseSamples && !none.steadyStateError);
        QVERIFY(!StepMetrics::of({}, 1.0f).steadyStateError);
        // A response that stays at 0 has no rise, overshoot or settling, and its steady error is
        // the full test current, 1 - 0 = 1.
        const StepMetrics flat = StepMetrics::of(QVector<float>(200, 0.0f), 1.0f);
        QVERIFY(!flat.riseSamples && !flat.overshootPercent && !flat.settlingSamples);
        QCOMPARE(*flat.steadyStateError, 1.0f);
    }
};

// StepMetrics needs no application object, so none is created.
QTEST_APPLESS_MAIN(StepMetricsTest)
#include "test_step_metrics.moc"
