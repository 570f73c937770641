#include "DriveTable.h"
#include "FakeSerialPort.h"
#include "ModelStepTester.h"
#include "MotorWinding.h"
#include "RecordingMessages.h"
#include "SimulatedDriveResponder.h"
#include "VirtualClock.h"
#include "link/DriveLink.h"
#include "link/StatusText.h"
#include "tuning/CurrentLoopDrive.h"
#include "tuning/DriveGainSearch.h"
#include "tuning/GainSearch.h"
#include "tuning/TuningValues.h"

#include <QTest>
#include <cmath>

namespace {
// The search on the drive link in virtual time against the simulated drive
// fitted with a motor.
struct SearchRig {
    VirtualClock clock;
    FakeSerialPort port {clock};
    SimulatedDriveResponder drive {port, clock};
    RecordingMessages messages;
    StatusText status;
    DriveLink link {port, clock, messages, status};
    TuningValues values;
    CurrentLoopDrive loop {link, status, messages, values};

    explicit SearchRig(MotorWinding motor, CurrentLoopGains starting = {1000, 200})
    {
        port.open(LineSettings {});
        link.state().baudKilo = 38;
        motor.fit(drive.model());
        drive.model().setRam(0, quint16(starting.kp));
        drive.model().setRam(1, quint16(starting.ki));
    }

    DriveGainSearch::Outcome run(DriveGainSearch &search)
    {
        QCoro::Task<DriveGainSearch::Outcome> task = search.run();
        return clock.finish(task);
    }

    // Values written to a register, in order (function 6 requests).
    QList<int> writesTo(int reg) const
    {
        QList<int> values;
        for (const QByteArray &r : port.requests) {
            if (quint8(r[1]) == 6 && (quint8(r[2]) << 8 | quint8(r[3])) == reg)
                values << (quint8(r[4]) << 8 | quint8(r[5]));
        }
        return values;
    }
    int stepTests() const { return int(writesTo(2).count(1)); }
    CurrentLoopGains ramGains() { return {drive.model().ram(0), drive.model().ram(1)}; }
};

TuneTarget targetOf(float overshoot, float testCurrent)
{
    TuneTarget target;
    target.overshootPercent = overshoot;
    target.testCurrent = testCurrent;
    return target;
}

// A first-order rise to `level` with a bump of `bump` amperes around sample
// 15 and a swing of `swing` amperes that never dies down.
QVector<float> step(float level, float bump, float swing = 0)
{
    QVector<float> samples(200);
    for (int t = 0; t < samples.size(); ++t)
        samples[t] = float(level * (1 - std::exp(-t / 3.0)) + bump * std::exp(-std::pow((t - 15) / 5.0, 2))
                           + swing * std::sin(t * 2 * M_PI / 12));
    return samples;
}
} // namespace

Q_DECLARE_METATYPE(MotorWinding)
Q_DECLARE_METATYPE(CurrentLoopGains)

class GainSearchTest : public QObject {
    Q_OBJECT
private slots:
    void judgesACapturedStep_data()
    {
        QTest::addColumn<QVector<float>>("response");
        QTest::addColumn<bool>("rings");
        QTest::addColumn<bool>("withinOvershoot");
        QTest::addColumn<bool>("meetsTarget");
        QVector<float> creep(200);
        for (int t = 0; t < 200; ++t)
            creep[t] = 0.8f * (1 - std::exp(-t / 8.0f)) + 0.001f * t;
        QTest::newRow("clean step") << step(1.0f, 0.0f) << false << true << true;
        QTest::newRow("4 % overshoot") << step(1.0f, 0.04f) << false << true << true;
        QTest::newRow("8 %: beyond the target") << step(1.0f, 0.08f) << false << false << false;
        QTest::newRow("20 %: above three times the target") << step(1.0f, 0.2f) << true << false << false;
        QTest::newRow("still swinging at the end") << step(1.0f, 0.0f, 0.04f) << true << false << false;
        QTest::newRow("1.5 % short of the step") << step(0.985f, 0.0f) << false << true << false;
        // Still rising at the end: its peak is no overshoot, the error misses.
        QTest::newRow("creeping up") << creep << false << true << false;
    }
    void judgesACapturedStep()
    {
        QFETCH(QVector<float>, response);
        QFETCH(bool, rings);
        QFETCH(bool, withinOvershoot);
        QFETCH(bool, meetsTarget);
        const TuneTarget::Judgement j = targetOf(5, 1).judge(response);
        QCOMPARE(j.rings, rings);
        QCOMPARE(j.withinOvershoot, withinOvershoot);
        QCOMPARE(j.meetsTarget, meetsTarget);
    }

    // From any starting gains the candidates stay in Kp 1-3000 and Ki 0-1000,
    // and the budget of step tests holds.
    void candidatesStayInRangeAndBudget_data()
    {
        QTest::addColumn<CurrentLoopGains>("starting");
        QTest::addColumn<int>("maxTests");
        QTest::newRow("above both ranges") << CurrentLoopGains {65535, 65535} << 20;
        QTest::newRow("zero") << CurrentLoopGains {0, 0} << 20;
        QTest::newRow("top of both ranges") << CurrentLoopGains {3000, 1000} << 20;
        QTest::newRow("five tests") << CurrentLoopGains {1000, 200} << 5;
    }
    void candidatesStayInRangeAndBudget()
    {
        QFETCH(CurrentLoopGains, starting);
        QFETCH(int, maxTests);
        ModelStepTester tester(0.5, 0.001, 1.0f);
        GainSearch search(targetOf(5, 1), maxTests);
        QCoro::Task<GainSearch::End> task = search.run(tester, starting);
        QVERIFY(task.isReady());
        QVERIFY(!tester.tested.isEmpty());
        QVERIFY(tester.tested.size() <= maxTests);
        for (const CurrentLoopGains &g : tester.tested) {
            QVERIFY2(g.kp >= 1 && g.kp <= 3000 && g.ki >= 0 && g.ki <= 1000,
                     qPrintable(QStringLiteral("Kp %1 Ki %2").arg(g.kp).arg(g.ki)));
            // No pair is tested again but to confirm the chosen one once.
            QVERIFY(tester.tested.count(g) <= 2);
        }
    }

    // On four motors over the line: gains that meet the 5 % target in the
    // step tests the row allows, with a rise at most 1.2 times the best a
    // grid over the same physics finds; the best gains end in the drive's
    // RAM, never in EEPROM. On 15 ohm / 30 mH only Ki 418-428 at Kp 3000 ends
    // within 1 % before the capture does, a band narrower than any grid step
    // (the search used to spend all 20 tests and find nothing).
    void meetsTheTargetOnTheLine_data()
    {
        QTest::addColumn<MotorWinding>("motor");
        QTest::addColumn<CurrentLoopGains>("starting");
        QTest::addColumn<int>("mostTests");
        QTest::newRow("0.5 ohm, 1 mH") << MotorWinding {0.5, 0.001} << CurrentLoopGains {1000, 200} << 20;
        QTest::newRow("2 ohm, 2 mH") << MotorWinding {2.0, 0.002} << CurrentLoopGains {1000, 200} << 20;
        QTest::newRow("8 ohm, 10 mH") << MotorWinding {8.0, 0.010} << CurrentLoopGains {1000, 200} << 20;
        QTest::newRow("15 ohm, 30 mH") << MotorWinding {15.0, 0.030} << CurrentLoopGains {1000, 200} << 8;
        // Three crawling identification steps, and the band's edges pass or miss by the capture's noise.
        QTest::newRow("15 ohm, 30 mH from Kp 1, Ki 0") << MotorWinding {15.0, 0.030} << CurrentLoopGains {1, 0} << 20;
    }
    void meetsTheTargetOnTheLine()
    {
        QFETCH(MotorWinding, motor);
        QFETCH(CurrentLoopGains, starting);
        QFETCH(int, mostTests);
        SearchRig rig(motor, starting);
        const TuneTarget target = targetOf(5, 1);
        DriveGainSearch search(rig.loop, target, 20);
        QCOMPARE(rig.run(search), DriveGainSearch::Outcome::Found);

        QVERIFY2(rig.stepTests() <= mostTests, qPrintable(QString::number(rig.stepTests())));
        QCOMPARE(rig.stepTests(), search.search().candidates().size());
        const GainSearch::Candidate best = search.search().candidates().at(*search.search().best());
        QVERIFY(*best.judgement.metrics.overshootPercent <= 5.0f);
        QVERIFY(std::abs(*best.judgement.metrics.steadyStateError) <= 0.01f);

        // The grid's best among the gains that also hold at a third of the current.
        const auto grid = ModelStepTester(motor.resistanceOhm, motor.inductanceH, 1.0f).bruteForceBest(target, 50, 20, true);
        QVERIFY(grid);
        QVERIFY2(*best.judgement.metrics.riseSamples <= 1.2f * grid->riseSamples,
                 qPrintable(QStringLiteral("rise %1 (Kp %2 Ki %3) against the grid's %4 (Kp %5 Ki %6)")
                                .arg(*best.judgement.metrics.riseSamples).arg(best.gains.kp).arg(best.gains.ki)
                                .arg(grid->riseSamples).arg(grid->gains.kp).arg(grid->gains.ki)));

        QCOMPARE(rig.ramGains(), best.gains);
        QCOMPARE(rig.drive.model().eeprom(0), quint16(1000));
        QCOMPARE(rig.drive.model().eeprom(1), quint16(200));
        QVERIFY(rig.writesTo(12).isEmpty());
        for (int kp : rig.writesTo(0))
            QVERIFY2(kp >= 1 && kp <= 3000, qPrintable(QString::number(kp)));
        for (int ki : rig.writesTo(1))
            QVERIFY2(ki >= 0 && ki <= 1000, qPrintable(QString::number(ki)));
        // Every test ran at the asked current: register 4 <- 1 A x 1024.
        const QList<int> currents = rig.writesTo(4);
        QVERIFY(!currents.isEmpty());
        QVERIFY(std::all_of(currents.begin(), currents.end(), [](int v) { return v == 1024; }));
    }

    // On drives whose winding, gain scaling and computation delay the tool
    // does not know, with fresh noise in every capture: identify, design and
    // verify meets the target in at most 4 step tests, close to the best
    // rise a grid finds, and the pick keeps meeting it when re-tested and at
    // a third of the test current. Prints the table.
    void identifiesDesignsAndVerifiesOnUnknownDrives()
    {
        const QList<DriveTable::Row> rows = DriveTable::run();
        QCOMPARE(rows.size(), 27);
        for (const DriveTable::Row &r : rows) {
            if (!r.holds || r.tests > 3) {
                for (const QString &n : r.notes)
                    qInfo("  %s: %s", qPrintable(r.drive), qPrintable(n));
            }
        }
        for (const QString &line : DriveTable::lines(rows))
            qInfo("%s", qPrintable(line));
        // A drive too slow to rise within the window's first half (rise
        // beyond 60 samples at the grid's choice), or on which no pair of the
        // grid meets the target and holds at a third of the current, is out
        // of the method's reach.
        QList<int> tests;
        for (const DriveTable::Row &r : rows) {
            if (!r.reachable())
                continue;
            tests.append(r.tests);
            QVERIFY2(r.holds, qPrintable(r.drive));
            QVERIFY2(r.tests <= 4, qPrintable(r.drive));
            QVERIFY2(r.rise <= 1.15f * r.gridRise, qPrintable(r.drive));
        }
        std::sort(tests.begin(), tests.end());
        QVERIFY(tests.size() >= 20);
        QCOMPARE(tests.at(tests.size() / 2), 3);
    }

    // The search without a model chooses among the candidates that meet the
    // target by the stated rule, not by rise alone: when some keep overshoot
    // within 3.3 % of a 5 % target, the pick is one of them, and none of
    // them settles more than 2 samples (or 10 %) sooner.
    void searchChoosesByMarginAndSettling_data()
    {
        QTest::addColumn<MotorWinding>("motor");
        QTest::newRow("0.5 ohm, 1 mH") << MotorWinding {0.5, 0.001};
        QTest::newRow("2 ohm, 2 mH") << MotorWinding {2.0, 0.002};
        QTest::newRow("8 ohm, 10 mH") << MotorWinding {8.0, 0.010};
    }
    void searchChoosesByMarginAndSettling()
    {
        QFETCH(MotorWinding, motor);
        ModelStepTester tester(motor.resistanceOhm, motor.inductanceH, 1.0f);
        GainSearch search(targetOf(5, 1), 20);
        search.setIdentifyFirst(false);
        QVERIFY(QCoro::waitFor(search.run(tester, {1000, 200})) != GainSearch::End::Interrupted);
        const std::optional<int> best = search.best();
        QVERIFY(best);
        const TuneTarget::Judgement chosen = search.candidates().at(*best).judgement;
        const auto settling = [](const TuneTarget::Judgement &j) { return float(j.metrics.settlingSamples.value_or(200)); };
        bool fasterAtTheEdge = false;
        for (const GainSearch::Candidate &c : search.candidates()) {
            const TuneTarget::Judgement &j = c.judgement;
            if (!j.meetsTarget || *j.metrics.overshootPercent > 5.0f - 5.0f / 3.0f)
                continue;
            QVERIFY2(*chosen.metrics.overshootPercent <= 5.0f - 5.0f / 3.0f,
                     qPrintable(QStringLiteral("chose %1 % overshoot over Kp %2 Ki %3 with %4 %")
                                    .arg(*chosen.metrics.overshootPercent).arg(c.gains.kp).arg(c.gains.ki)
                                    .arg(*j.metrics.overshootPercent)));
            QVERIFY2(settling(chosen) <= settling(j) + std::max(2.0f, 0.1f * settling(j)),
                     qPrintable(QStringLiteral("chose settling at %1 over Kp %2 Ki %3 settling at %4")
                                    .arg(settling(chosen)).arg(c.gains.kp).arg(c.gains.ki).arg(settling(j))));
        }
        for (const GainSearch::Candidate &c : search.candidates())
            fasterAtTheEdge = fasterAtTheEdge || (c.judgement.meetsTarget && *c.judgement.metrics.riseSamples < *chosen.metrics.riseSamples);
        qInfo("chosen Kp %d Ki %d: rise %.1f, overshoot %.1f %%, settling %.0f; a faster candidate met the target: %s",
              search.candidates().at(*best).gains.kp, search.candidates().at(*best).gains.ki, *chosen.metrics.riseSamples,
              *chosen.metrics.overshootPercent, settling(chosen), fasterAtTheEdge ? "yes" : "no");
    }

    // A damaged sample does not decide the pick: a first capture whose
    // sample 0 is already at the level and a second with a 2.5 A spike
    // mid-way give the same chosen gains as clean captures, and the spikes are named.
    void spikesDoNotChangeThePick()
    {
        struct Spiking final : StepTester {
            ModelStepTester model {0.5, 0.001, 1.0f};
            bool spikes = false;
            int runs = 0;
            QCoro::Task<std::optional<QVector<float>>> run(CurrentLoopGains gains) override
            {
                std::optional<QVector<float>> response = co_await model.run(gains);
                ++runs;
                if (spikes && runs == 1)
                    (*response)[0] = 1.0f;
                if (spikes && runs == 2)
                    (*response)[90] = 2.5f;
                co_return response;
            }
        };
        const auto pick = [](bool spikes, QStringList *reasons) {
            Spiking tester;
            tester.spikes = spikes;
            GainSearch search(targetOf(5, 1), 20);
            QCoro::Task<GainSearch::End> task = search.run(tester, {1000, 200});
            for (const GainSearch::Candidate &c : search.candidates())
                *reasons << search.target().reason(c.judgement);
            return search.best() ? search.candidates().at(*search.best()).gains : CurrentLoopGains {};
        };
        QStringList clean;
        QStringList damaged;
        const CurrentLoopGains cleanPick = pick(false, &clean);
        QVERIFY(cleanPick.kp > 0);
        QCOMPARE(pick(true, &damaged), cleanPick);
        QVERIFY2(damaged.size() >= 2 && damaged[0].endsWith(QStringLiteral("(spike at sample 0 rejected)"))
                     && damaged[1].endsWith(QStringLiteral("(spike at sample 90 rejected)")),
                 qPrintable(damaged.join(u'|')));
    }

    // Cancel, between tests or in the middle of one, ends the search after the
    // exchange that runs and writes the starting gains back.
    void stoppingWritesTheStartingGainsBack_data()
    {
        QTest::addColumn<int>("stopAfterCurrentWrites"); // the stop comes once register 4 was written this often
        QTest::addColumn<bool>("midTest");
        QTest::newRow("between tests") << 2 << false;
        QTest::newRow("in the middle of a test") << 3 << true;
    }
    void stoppingWritesTheStartingGainsBack()
    {
        QFETCH(int, stopAfterCurrentWrites);
        QFETCH(bool, midTest);
        SearchRig rig(MotorWinding {2.0, 0.002}, {700, 150});
        DriveGainSearch search(rig.loop, targetOf(5, 1), 20);
        int candidates = 0;
        search.setCandidateObserver([&](const GainSearch::Candidate &) { ++candidates; });
        search.setStopCheck([&] {
            const int written = int(rig.writesTo(4).size());
            return midTest ? written >= stopAfterCurrentWrites : candidates >= stopAfterCurrentWrites;
        });
        QCOMPARE(rig.run(search), DriveGainSearch::Outcome::Stopped);
        QCOMPARE(rig.stepTests(), 2);
        QCOMPARE(rig.ramGains(), (CurrentLoopGains {700, 150}));
        const QList<int> kpWrites = rig.writesTo(0);
        const QList<int> kiWrites = rig.writesTo(1);
        QCOMPARE(kpWrites.last(), 700);
        QCOMPARE(kiWrites.last(), 150);
        QVERIFY(rig.messages.shown.isEmpty());
    }

    // A step test whose exchange gives up ends the search with the documented
    // message; the starting gains go back once the drive answers again.
    void failedExchangeEndsTheSearch()
    {
        SearchRig rig(MotorWinding {2.0, 0.002}, {700, 150});
        // The two gain reads, two full step tests (five requests each), then a Kp write that is never answered.
        rig.drive.slave().faults().enqueue(Fault::pass().times(2 + 5 * 2));
        rig.drive.slave().faults().enqueue(Fault::drop().times(12));
        DriveGainSearch search(rig.loop, targetOf(5, 1), 20);
        QCOMPARE(rig.run(search), DriveGainSearch::Outcome::Failed);
        QCOMPARE(search.search().candidates().size(), 2);
        QCOMPARE(rig.messages.shown.size(), 1);
        QCOMPARE(rig.messages.shown[0].text, QStringLiteral("Please check connection and restart\uFF01"));
        QCOMPARE(rig.messages.shown[0].title, QStringLiteral("Com Error\uFF01"));
        QVERIFY(search.restored());
        QCOMPARE(rig.ramGains(), (CurrentLoopGains {700, 150}));
    }

    // No candidate can meet a target the drive cannot reach: the starting gains go back.
    void unreachableTargetRestores()
    {
        // 24 V over 8 ohm cannot drive 5 A: the current never comes within 1 % of the step.
        SearchRig rig(MotorWinding {8.0, 0.010}, {700, 150});
        DriveGainSearch search(rig.loop, targetOf(5, 5), 8);
        QCOMPARE(rig.run(search), DriveGainSearch::Outcome::NotFound);
        QVERIFY(rig.stepTests() <= 8);
        QCOMPARE(rig.ramGains(), (CurrentLoopGains {700, 150}));
    }
};

QTEST_GUILESS_MAIN(GainSearchTest)
#include "test_gain_search.moc"
