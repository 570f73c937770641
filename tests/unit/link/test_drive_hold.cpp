#include "link/DriveHold.h"

#include <QCoroTask>
#include <QtTest>

// The drive held for whole operations: one owner at a time (several of its
// operations at once), the drive handed to those who wait in order of
// arrival when it comes back, and test mode as a state of the drive.
class DriveHoldTest : public QObject {
    Q_OBJECT
private slots:
    void oneOwnerAtATimeHandedOverInOrder()
    {
        DriveHold hold;
        int window = 0, other = 0, bundle = 0;
        hold.take(&window, QStringLiteral("Current Tuning"), QStringLiteral("Start"));
        hold.take(&window, QStringLiteral("Current Tuning"), QStringLiteral("Enter Kp"));
        QVERIFY(hold.freeFor(&window));
        QVERIFY(!hold.freeFor(&other));
        QCOMPARE(hold.holderText(), QStringLiteral("Current Tuning (Enter Kp)"));

        QStringList order;
        hold.waitTurn(&other, [&] {
            order << QStringLiteral("other");
            hold.take(&other, QStringLiteral("Parameters"), QStringLiteral("Write RAM"));
        });
        const auto bundleTakes = [&]() -> QCoro::Task<> {
            co_await hold.acquire(&bundle, QStringLiteral("the support bundle"), QString());
            order << QStringLiteral("bundle");
        };
        bundleTakes();
        QVERIFY(hold.othersWaiting(&window));
        QVERIFY(hold.othersWaiting(&other)); // the bundle waits behind it

        hold.give(&window);
        QVERIFY(order.isEmpty()); // Enter Kp still holds it
        hold.give(&window);
        QCOMPARE(order, QStringList {QStringLiteral("other")});
        QCOMPARE(hold.holder(), static_cast<DriveHold::Owner>(&other));
        hold.give(&other);
        QCOMPARE(order, (QStringList {QStringLiteral("other"), QStringLiteral("bundle")}));
        QCOMPARE(hold.holderText(), QStringLiteral("the support bundle"));
        hold.give(&bundle);
        QVERIFY(!hold.isHeld());
        // A give of an owner that does not hold the drive changes nothing.
        hold.give(&other);
        QVERIFY(!hold.isHeld());
    }

    // An owner that goes gives the drive back and waits no longer.
    void forgottenOwnerGivesBack()
    {
        DriveHold hold;
        int gone = 0, waiting = 0, dropped = 0;
        hold.take(&gone, QStringLiteral("Error Trace"), QStringLiteral("Clear All"));
        hold.take(&gone, QStringLiteral("Error Trace"), QStringLiteral("load"));
        bool droppedCalled = false;
        hold.waitTurn(&dropped, [&] { droppedCalled = true; });
        bool turn = false;
        hold.waitTurn(&waiting, [&] { turn = true; });
        hold.forget(&dropped);
        hold.forget(&gone);
        QVERIFY(!hold.isHeld());
        QVERIFY(turn);
        QVERIFY(!droppedCalled);
    }

    // Test mode blocks every owner but the one that entered it, and stays
    // (owned by nobody) when that owner goes without 2 <- 0 confirmed.
    void testModeBelongsToItsOwner()
    {
        DriveHold hold;
        int tuning = 0, parameters = 0;
        hold.enterTestMode(&tuning, QStringLiteral("Current Tuning"));
        QVERIFY(!hold.testModeBlocks(&tuning));
        QVERIFY(hold.testModeBlocks(&parameters));
        QCOMPARE(hold.testModeText(),
                 QStringLiteral("Current Tuning holds the drive in test mode (registers 5-204 read as its step capture "
                                "until Current Tuning is closed)"));
        hold.forget(&tuning);
        QVERIFY(hold.testModeBlocks(&tuning));
        QVERIFY(hold.testModeText().startsWith(
            QStringLiteral("the drive may still be in test mode: Current Tuning closed without the drive confirming")));
        hold.leaveTestMode();
        QVERIFY(!hold.testModeBlocks(&parameters));
        QVERIFY(hold.testModeText().isEmpty());
    }
};

QTEST_GUILESS_MAIN(DriveHoldTest)
#include "test_drive_hold.moc"
