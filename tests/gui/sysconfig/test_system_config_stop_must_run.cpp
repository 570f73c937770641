#include "SystemConfigRig.h"

#include <QTest>

// A Stop the user gave is never dropped: neither by a Start that gives up
// at any of its writes nor by a close given meanwhile. When Stop's own
// write gives up, the window shows what the drive's run register holds, or
// says the pulser may still run; a close then warns as for a running pulser.
namespace {
using Rig = SystemConfigRig;
using Writes = QList<QPair<int, int>>;

const QString comError = QStringLiteral("Please check connection and restart\uFF01 | Com Error\uFF01");
const QString pulserCheck = QStringLiteral("Please Close the InternerPulser! | Tunevo");
const QString mayRun = QStringLiteral("Stop did not reach the drive: the internal pulser may still be running. | Tunevo");

// Start's writes with the design-time contents, in order.
const Writes startWrites {{28, 1}, {26, 1}, {25, 5}, {24, 1000}, {27, 50}, {22, 10}, {9, 1}};
constexpr int afterStart = 8; // Stop clicked once Start has ended

enum class StopOutcome {
    Reaches,        // the drive takes 9 <- 0
    RefusedReadBack, // the drive refuses 9 <- 0 twelve times; the read-back answers
    RefusedUnknown, // ... and the read-back is refused too
};

void untilRequests(Rig &rig, int count)
{
    for (int ms = 0; ms < 10000 && rig.port.requests.size() < count; ++ms)
        rig.clock.advance(1);
}

void deleteClosedWindows()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

Q_DECLARE_METATYPE(StopOutcome)

class SystemConfigStopMustRunTest : public QObject {
    Q_OBJECT
private slots:
    void stopAfterEachGiveUpOfStart_data()
    {
        QTest::addColumn<int>("giveUpAt");    // Start's write that gives up (0: none)
        QTest::addColumn<int>("stopAt");      // the request on the line when Stop is clicked
        QTest::addColumn<StopOutcome>("outcome");
        QTest::addColumn<bool>("closeToo");   // X right after the Stop click
        const std::pair<StopOutcome, const char *> outcomes[] = {
            {StopOutcome::Reaches, "Stop reaches"},
            {StopOutcome::RefusedReadBack, "Stop refused, read back"},
            {StopOutcome::RefusedUnknown, "Stop refused, unknown"},
        };
        for (const bool closeToo : {false, true}) {
            for (const auto &[outcome, name] : outcomes) {
                const char *close = closeToo ? ", then X" : "";
                for (int k = 1; k <= 7; ++k)
                    QTest::addRow("Start gives up at write %d / %s%s", k, name, close) << k << k << outcome << closeToo;
                QTest::addRow("Start runs, Stop at write 3 / %s%s", name, close) << 0 << 3 << outcome << closeToo;
                QTest::addRow("after Start / %s%s", name, close) << 0 << afterStart << outcome << closeToo;
            }
        }
    }
    void stopAfterEachGiveUpOfStart()
    {
        QFETCH(int, giveUpAt);
        QFETCH(int, stopAt);
        QFETCH(StopOutcome, outcome);
        QFETCH(bool, closeToo);

        Rig rig;
        QVERIFY(rig.openLoaded(Rig::InFrame));
        FaultInjector &faults = rig.drive.slave().faults();
        const int startPasses = giveUpAt > 0 ? giveUpAt - 1 : std::min(stopAt, 7);
        if (startPasses > 0)
            faults.enqueue(Fault::pass().times(startPasses));
        if (giveUpAt > 0)
            faults.enqueue(Fault::drop().times(12)); // carried out, not answered
        if (outcome != StopOutcome::Reaches)
            faults.enqueue(Fault::exception().times(12)); // not carried out
        if (outcome == StopOutcome::RefusedUnknown)
            faults.enqueue(Fault::exception().times(100));

        rig.button("Command4(0)")->click();
        if (stopAt == afterStart)
            QVERIFY(rig.settle());
        else
            untilRequests(rig, stopAt);
        rig.button("Command4(1)")->click();
        if (closeToo)
            rig.frame->close();
        QVERIFY(rig.settle());
        deleteClosedWindows();

        // On the wire: Start up to its give-up (or the Stop), then Stop's 9 <- 0.
        Writes expected = startWrites.mid(0, giveUpAt > 0 ? giveUpAt - 1 : std::min(stopAt, 7));
        if (giveUpAt > 0)
            expected += Writes(12, startWrites[giveUpAt - 1]);
        expected += Writes(outcome == StopOutcome::Reaches ? 1 : 12, {9, 0});
        QCOMPARE(rig.writes(), expected);
        const int readBacks = outcome == StopOutcome::RefusedReadBack ? 1 : outcome == StopOutcome::RefusedUnknown ? 3 : 0;
        QCOMPARE(rig.readRegisters(), QList<int>(readBacks, 9));

        // The drive took 9 <- 1 when Start's last write was carried out.
        const bool startedInDrive = giveUpAt == 7 || (giveUpAt == 0 && stopAt == afterStart);
        const bool drivePulses = outcome != StopOutcome::Reaches && startedInDrive;
        QCOMPARE(rig.model().pulser().running(), drivePulses);
        const bool mayRunShown = outcome == StopOutcome::RefusedUnknown || drivePulses;

        QStringList messages;
        if (giveUpAt > 0)
            messages << comError;
        if (outcome != StopOutcome::Reaches)
            messages << comError;
        if (outcome == StopOutcome::RefusedUnknown)
            messages << mayRun;
        if (closeToo && mayRunShown)
            messages << pulserCheck;
        QCOMPARE(rig.shownMessages(), messages);

        if (closeToo) {
            QVERIFY(!rig.frame); // the close waited for Stop, then went
            return;
        }
        QVERIFY(rig.frame);
        QCOMPARE(rig.button("Command4(1)")->isHidden(), !mayRunShown);
        QCOMPARE(rig.button("Command4(0)")->isHidden(), mayRunShown);
        // A close now warns exactly when the pulser may run.
        rig.messages.shown.clear();
        rig.frame->close();
        QVERIFY(rig.settle());
        deleteClosedWindows();
        QVERIFY(!rig.frame);
        QCOMPARE(rig.shownMessages(), mayRunShown ? QStringList {pulserCheck} : QStringList {});
    }

    // The port closed and opened again while Stop's write is on the line:
    // nothing of Stop (no retry, no read-back) goes out on the new session;
    // the window cannot know the run register and says so.
    void portClosedDuringStop()
    {
        Rig rig;
        QVERIFY(rig.openLoaded(Rig::InFrame));
        rig.button("Command4(0)")->click();
        QVERIFY(rig.settle());
        rig.port.requests.clear();
        rig.drive.slave().faults().enqueue(Fault::exception().times(12)); // Stop not carried out
        rig.button("Command4(1)")->click();
        untilRequests(rig, 1);
        rig.port.close();
        rig.clock.advance(2);
        rig.port.open(LineSettings {});
        const qsizetype bytesAtReopen = rig.port.written.size();
        QVERIFY(rig.settle());

        QCOMPARE(rig.port.written.size(), bytesAtReopen);
        QCOMPARE(rig.writes(), (Writes {{9, 0}}));
        QVERIFY(rig.model().pulser().running());
        QCOMPARE(rig.shownMessages(), (QStringList {comError, mayRun}));
        QVERIFY(!rig.button("Command4(1)")->isHidden());
        rig.messages.shown.clear();
        rig.frame->close();
        QVERIFY(rig.settle());
        deleteClosedWindows();
        QVERIFY(!rig.frame);
        QCOMPARE(rig.shownMessages(), QStringList {pulserCheck});
    }
};

QTEST_MAIN(SystemConfigStopMustRunTest)
#include "test_system_config_stop_must_run.moc"
