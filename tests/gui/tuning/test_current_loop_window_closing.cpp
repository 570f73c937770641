/*
 * Checks what closing the current-loop tuning window does to the drive and to the shared
 * application state, each slot driving a fresh rig. The rig's text boxes, buttons and simulated
 * clock stand in for the user, and its request log records every exchange. A close first clears
 * the open flags and then stays visible until the drive has answered. The test-mode write of 0 to
 * register 2 is queued behind any exchange still running. Tuning values kept outside the window
 * survive its deletion.
 */
#include "CurrentLoopWindowRig.h"

#include <QTest>

using Rig = CurrentLoopWindowRig;

namespace {
// Text and title of the single message box a failed close must raise; both are compared exactly.
const QString cableText = QStringLiteral("Please check if the communication cable or the drive is ok\uFF01");
const QString cableTitle = QStringLiteral("Com Err\uFF01");
} // namespace

// Closing the tuning window always takes the drive out of test mode first.
class CurrentLoopWindowClosingTest : public QObject {
    Q_OBJECT
private slots:
    void closeEndsTestMode()
    {
        Rig rig;
        rig.setText(2, QStringLiteral("1"));
        QVERIFY(rig.startAndSettle());
        QVERIFY(rig.model().currentLoop().inTestMode());
        // Counting the log here lets the comparison below see only the traffic the close caused.
        const int before = rig.requests().size();
        rig.window->close();
        QVERIFY(!rig.appState.windowOpen[1]);
        QVERIFY(!rig.appState.childOpen);
        QVERIFY(rig.window->isVisible()); // until the drive has answered
        QVERIFY(rig.settle());

        const auto requests = rig.requests().mid(before);
        // Exactly one request follows the close, with no read-back and nothing else after it.
        QCOMPARE(requests, QList<Rig::Request> {Rig::write(2, 0)});
        QVERIFY(!rig.model().currentLoop().inTestMode());
        QCOMPARE(rig.model().ram(74), quint16(2048)); // the parameters show again
        QVERIFY(!rig.window->isVisible());
        QVERIFY(rig.messages.shown.isEmpty());
    }

    void closeFailingStillCloses()
    {
        Rig rig;
        // With the rig set by answerThenDrop(0, 12), the count below expects 2 + 12 requests in
        // all. The close's own write is the last of them, and the lost link raises one message.
        rig.answerThenDrop(0, 12);
        const QString status = rig.status.text();
        rig.window->close();
        QVERIFY(rig.settle());
        QCOMPARE(rig.requests().size(), 2 + 12);
        QCOMPARE(rig.requests().last(), Rig::write(2, 0));
        QCOMPARE(rig.messages.shown.size(), 1);
        QCOMPARE(rig.messages.shown[0].text, cableText);
        QCOMPARE(rig.messages.shown[0].title, cableTitle);
        QVERIFY(!rig.window->isVisible());
        QCOMPARE(rig.status.text(), status); // the close leaves the status panel alone
    }

    void closeDuringStartWaitsForTheRunningExchange()
    {
        Rig rig;
        rig.setText(2, QStringLiteral("1"));
        rig.button("Command1")->click();
        rig.clock.advance(200); // inside the step command's 502 ms wait
        QCOMPARE(rig.requests().last(), Rig::write(2, 1));
        rig.window->close();
        QVERIFY(rig.window->isVisible());
        QVERIFY(rig.settle());
        // The step command ends, the capture is not read, the drive leaves test mode.
        const auto requests = rig.requests();
        // The last request is the close's write. No capture read stands between it and the step
        // command.
        QCOMPARE(requests.size(), 2 + 4 + 1);
        QCOMPARE(requests[5], Rig::write(2, 1));
        QCOMPARE(requests[6], Rig::write(2, 0));
        // The close waits for the running exchange. With the step command's last byte at T, the
        // close's write may not start before T + 503 ms.
        QVERIFY(requests[6].firstByteMs - requests[5].lastByteMs >= 1 + 502);
        QVERIFY(!rig.window->isVisible());
        QVERIFY(!rig.model().currentLoop().inTestMode());
        // Nothing failed: the status panel says the traffic is over.
        QCOMPARE(rig.status.text(), QStringLiteral("Communication Over\uFF01"));
        QVERIFY(rig.link.state().linkIdle);
    }

    void closeOfAFailedWindow()
    {
        Rig rig;
        rig.answerThenDrop(0, 12);
        rig.button("Command1")->click();
        QVERIFY(rig.settle());
        // Once the failure has disabled the window, a close still sends the register-2 write
        // before the window hides.
        QVERIFY(!rig.window->isEnabled());
        rig.window->close();
        QVERIFY(rig.settle());
        QCOMPARE(rig.requests().last(), Rig::write(2, 0));
        QVERIFY(!rig.window->isVisible());
    }

    void valuesOutliveTheWindow()
    {
        Rig rig;
        rig.setText(2, QStringLiteral("2"));
        QVERIFY(rig.startAndSettle());
        rig.window->close();
        QVERIFY(rig.settle());
        // The rig's values struct is not owned by the window, so it keeps testCurrent and
        // sampleCount across this delete.
        delete rig.window;

        rig.open();
        QCOMPARE(rig.values.testCurrent, 2.0f);
        QCOMPARE(rig.values.sampleCount, qint16(200));
        QCOMPARE(rig.text(2), QString()); // the boxes start empty
        const int before = rig.requests().size();
        QVERIFY(rig.startAndSettle());
        // The reopened window's boxes are empty, so the third request of the new start writes 0 to
        // register 4, and the stored test current drops from 2 to 0.
        QCOMPARE(rig.requests()[before + 2], Rig::write(4, 0));
        QCOMPARE(rig.values.testCurrent, 0.0f);
    }
};

QTEST_MAIN(CurrentLoopWindowClosingTest)
#include "test_current_loop_window_closing.moc"
