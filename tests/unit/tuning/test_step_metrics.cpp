#include "tuning/StepMetrics.h"

#include <QTest>
#include <cmath>

namespace {
// A first-order rise to `final` with time constant tau samples.
QVector<float> firstOrder(float final, float tau, int count = 200)
{
    QVector<float> samples(count);
    for (int t = 0; t < count; ++t)
        samples[t] = final * (1.0f - std::exp(-t / tau));
    return samples;
}
} // namespace

class StepMetricsTest : public QObject {
    Q_OBJECT
private slots:
    void firstOrderRise()
    {
        // 10-90 % of a first-order rise takes tau x ln 9.
        const StepMetrics m = StepMetrics::of(firstOrder(1.0f, 10.0f), 1.0f);
        QVERIFY(m.riseSamples);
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

    void nothingToMeasure()
    {
        // No step commanded, no capture, or a drive that did not follow.
        const StepMetrics none = StepMetrics::of(firstOrder(1.0f, 10.0f), 0.0f);
        QVERIFY(!none.riseSamples && !none.steadyStateError);
        QVERIFY(!StepMetrics::of({}, 1.0f).steadyStateError);
        const StepMetrics flat = StepMetrics::of(QVector<float>(200, 0.0f), 1.0f);
        QVERIFY(!flat.riseSamples && !flat.overshootPercent && !flat.settlingSamples);
        QCOMPARE(*flat.steadyStateError, 1.0f);
    }
};

QTEST_APPLESS_MAIN(StepMetricsTest)
#include "test_step_metrics.moc"
