#include "CurrentLoopModel.h"
#include "DriveModel.h"
#include "MotorWinding.h"
#include "tuning/StepMetrics.h"

#include <QTest>

namespace {
QVector<float> amperes(const QVector<qint16> &samples)
{
    QVector<float> result;
    for (qint16 s : samples)
        result << s / 1024.0f;
    return result;
}

StepMetrics stepOf(quint16 kp, quint16 ki, double amplitude = 1.0, double ohms = 2.0)
{
    const CurrentLoopModel model;
    return StepMetrics::of(amperes(model.stepResponse(kp, ki, amplitude, ohms)), float(amplitude));
}
} // namespace

// The simulated drive's current loop: gains must matter the way they do on a
// real drive, so a user can tune by looking at the plot.
class CurrentLoopPhysicsTest : public QObject {
    Q_OBJECT
private slots:
    void factoryGainsGiveACleanStep()
    {
        const StepMetrics m = stepOf(1000, 200);
        QVERIFY(m.riseSamples && *m.riseSamples > 5 && *m.riseSamples < 40);
        QVERIFY(*m.overshootPercent < 10);
        QVERIFY(m.settlingSamples && *m.settlingSamples < 100);
        QVERIFY(std::abs(*m.steadyStateError) < 0.02f);
    }

    void lowKpRisesSlowerThanHighKp()
    {
        const StepMetrics low = stepOf(200, 200);
        const StepMetrics high = stepOf(3000, 200);
        QVERIFY2(*low.riseSamples > 3 * *high.riseSamples,
                 qPrintable(QStringLiteral("%1 vs %2").arg(*low.riseSamples).arg(*high.riseSamples)));
    }

    void tooHighKpRings()
    {
        QVERIFY(*stepOf(5000, 200).overshootPercent > 15);
        QVERIFY(!stepOf(20000, 200).settlingSamples);
    }

    void integralGainRemovesTheSteadyError()
    {
        QVERIFY(*stepOf(1000, 0).steadyStateError > 0.05f);
        QVERIFY(std::abs(*stepOf(1000, 400).steadyStateError) < 0.02f);
    }

    void supplyLimitsTheSlope()
    {
        // 24 V over 2 mH: at most 0.3 A per 25 us sample, whatever the gain.
        const QVector<qint16> samples = CurrentLoopModel().stepResponse(65535, 0, 5.0, 2.0);
        for (int t = 1; t < 10; ++t)
            QVERIFY(samples[t] - samples[t - 1] <= 0.3 * 1024 + 8);
    }

    void autoTunedGainsSettleWithLittleOvershoot_data()
    {
        QTest::addColumn<double>("ohms");
        QTest::newRow("0.5 ohm") << 0.5;
        QTest::newRow("2 ohm") << 2.0;
        QTest::newRow("8 ohm") << 8.0;
    }
    void autoTunedGainsSettleWithLittleOvershoot()
    {
        QFETCH(double, ohms);
        const CurrentLoopModel model;
        const auto gains = model.autoTune(ohms);
        const StepMetrics m = stepOf(gains.kp, gains.ki, 1.0, ohms);
        QVERIFY2(*m.overshootPercent <= 5, qPrintable(QString::number(*m.overshootPercent)));
        QVERIFY(m.settlingSamples && *m.settlingSamples < 100);
        QVERIFY(std::abs(*m.steadyStateError) < 0.02f);
    }

    void registersDriveTheStepTest()
    {
        DriveModel drive;
        drive.writeRegister(4, 1536);        // 1.5 A
        drive.writeRegister(2, 1);
        QCOMPARE(drive.ram(2), quint16(1));
        QVERIFY(std::abs(qint16(drive.ram(5))) <= 3); // the step starts from standstill
        const qint16 last = qint16(drive.ram(204));
        QVERIFY2(std::abs(last - 1536) < 20, qPrintable(QString::number(last)));
        // The capture lies over the parameters among registers 5-204 until
        // test mode ends; the same test again gives the same capture but
        // for its fresh noise (+-3 counts each time).
        const quint16 mid = drive.ram(50);
        QVERIFY(std::abs(qint16(drive.ram(74)) - 1536) < 20);
        drive.writeRegister(2, 0);
        QCOMPARE(drive.ram(2), quint16(0));
        QCOMPARE(drive.ram(74), quint16(2048));
        QCOMPARE(drive.ram(31), quint16(1024));
        drive.writeRegister(2, 1);
        QVERIFY(std::abs(int(drive.ram(50)) - int(mid)) <= 6);
        drive.writeRegister(2, 0);

        drive.writeRegister(74, 4096);       // 4 ohm
        drive.writeRegister(97, 1);
        QCOMPARE(drive.ram(97), quint16(0));
        const auto gains = drive.currentLoop().autoTune(4.0);
        QCOMPARE(drive.ram(0), gains.kp);
        QCOMPARE(drive.ram(1), gains.ki);
        QVERIFY(gains.kp != 1000 || gains.ki != 200);
    }

    void noiseStaysSmallAndNegativeSamplesStaySigned()
    {
        DriveModel drive;
        drive.writeRegister(4, 0);
        drive.writeRegister(2, 1);
        bool negative = false;
        for (int reg = 5; reg <= 204; ++reg) {
            const qint16 sample = qint16(drive.ram(reg));
            QVERIFY(std::abs(sample) <= 3);
            negative = negative || sample < 0;
        }
        QVERIFY(negative); // noise around zero comes out as two's complement
    }

    // Every capture of the drive has fresh noise, and a seed repeats a series.
    void freshNoiseInEveryCapture()
    {
        const auto capture = [](DriveModel &drive) {
            drive.writeRegister(4, 1024);
            drive.writeRegister(2, 1);
            QVector<quint16> samples;
            for (int reg = 5; reg <= 204; ++reg)
                samples << drive.ram(reg);
            drive.writeRegister(2, 0);
            return samples;
        };
        DriveModel drive;
        const QVector<quint16> first = capture(drive);
        const QVector<quint16> second = capture(drive);
        QVERIFY(first != second);
        // The default drive's first capture is the one it always gave.
        const QVector<qint16> fixed = CurrentLoopModel().stepResponse(1000, 200, 1.0, 2.0);
        for (int t = 0; t < 200; ++t)
            QCOMPARE(qint16(first[t]), fixed[t]);
        DriveModel again;
        again.currentLoop().setNoiseSeed(CurrentLoopModel::firstNoiseSeed);
        QCOMPARE(capture(again), first);
        QCOMPARE(capture(again), second);
    }

    // A drive with four times the gain scaling answers Kp 250 / Ki 50 as the
    // default one answers Kp 1000 / Ki 200; a longer computation delay makes
    // the same gains ring.
    void loopScaleAndDelay()
    {
        CurrentLoopModel scaled;
        scaled.loopScale = 4.0;
        QCOMPARE(scaled.stepResponse(250, 50, 1.0, 2.0), CurrentLoopModel().stepResponse(1000, 200, 1.0, 2.0));

        CurrentLoopModel late;
        late.loopDelaySamples = 3;
        const StepMetrics prompt = stepOf(2000, 200);
        const StepMetrics delayed = StepMetrics::of(amperes(late.stepResponse(2000, 200, 1.0, 2.0)), 1.0f);
        QVERIFY2(*prompt.overshootPercent < 5, qPrintable(QString::number(*prompt.overshootPercent)));
        QVERIFY2(*delayed.overshootPercent > 20, qPrintable(QString::number(*delayed.overshootPercent)));
    }

    // The simulator's motor: a winding with more inductance rises more slowly
    // under the same gains, and the drive's resistance parameter matches it.
    void motorWinding()
    {
        DriveModel drive;
        QString error;
        const auto motor = MotorWinding::parse(QStringLiteral("8,10"), &error);
        QVERIFY2(motor, qPrintable(error));
        const QVector<float> factory = amperes(drive.currentLoop().stepResponse(1000, 200, 1.0, 2.0));
        motor->fit(drive);
        QCOMPARE(drive.ram(74), quint16(8192));
        QCOMPARE(drive.eeprom(74), quint16(8192));
        QCOMPARE(drive.currentLoop().inductanceH, 0.010);
        drive.writeRegister(4, 1024);
        drive.writeRegister(2, 1);
        QVector<float> fitted;
        for (int reg = 5; reg <= 204; ++reg)
            fitted << qint16(drive.ram(reg)) / 1024.0f;
        QVERIFY(*StepMetrics::of(fitted, 1.0f).riseSamples > 2 * *StepMetrics::of(factory, 1.0f).riseSamples);

        for (const char *bad : {"8", "8,10,1", "a,b", "0,1", "61,1", "1,0", "1,1001", ""}) {
            error.clear();
            QVERIFY2(!MotorWinding::parse(QLatin1String(bad), &error), bad);
            QVERIFY(!error.isEmpty());
        }
    }
};

QTEST_APPLESS_MAIN(CurrentLoopPhysicsTest)
#include "test_current_loop_physics.moc"
