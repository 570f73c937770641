#include "ErrorTraceRig.h"

#include <QTest>

// Closing the error trace window: busy defers or refuses the close.
class ErrorTraceClosingTest : public QObject {
    Q_OBJECT
private slots:
    void idleWindowClosesAtOnce()
    {
        ErrorTraceRig rig({0x0001}, ErrorTraceRig::InFrame);
        QVERIFY(rig.settleLoad());
        rig.clock.advance(200 + 200 + 100); // one pass over, the next not begun
        QVERIFY(!rig.window->isBusy());
        QVERIFY(rig.frame->close());
        rig.deleteClosedWindows();
        QVERIFY(!rig.window);
        QVERIFY(!rig.appState.childOpen);
    }

    // A close while record 0's indicator is off closes the window when the
    // 200 ms wait ends, not at once.
    void closeWhileBlinkingWaitsForTheCurrentBlink()
    {
        ErrorTraceRig rig({0x0001}, ErrorTraceRig::InFrame);
        QVERIFY(rig.settleLoad());
        rig.clock.advance(200);
        QVERIFY(rig.indicator(0)->isHidden());
        const qint64 hiddenAt = rig.clock.nowMs();
        rig.clock.advance(50);

        QVERIFY(!rig.frame->close());
        rig.deleteClosedWindows();
        QVERIFY(rig.window);
        QVERIFY(rig.appState.childOpen);

        while (rig.window && rig.clock.nowMs() < hiddenAt + 300) {
            rig.clock.advance(1);
            rig.deleteClosedWindows();
        }
        QVERIFY(!rig.window);
        QVERIFY(!rig.frame);
        QVERIFY(!rig.appState.childOpen);
        const qint64 closedAfter = rig.clock.nowMs() - hiddenAt;
        QVERIFY2(closedAfter >= 200 && closedAfter <= 201, qPrintable(QString::number(closedAfter)));
    }

    // Between the reading and the end of the first pass a close only lowers
    // busy; the second request closes.
    void closeBeforeTheFirstPassIsRefusedOnce()
    {
        ErrorTraceRig rig({0x0001}, ErrorTraceRig::InFrame);
        QVERIFY(rig.settleLoad());
        rig.clock.advance(100);
        QVERIFY(rig.window->isBusy());

        QVERIFY(!rig.frame->close());
        rig.deleteClosedWindows();
        QVERIFY(rig.window);
        QVERIFY(rig.appState.childOpen);
        QVERIFY(!rig.window->isBusy());

        QVERIFY(rig.frame->close());
        rig.deleteClosedWindows();
        QVERIFY(!rig.window);
        QVERIFY(!rig.appState.childOpen);
    }

    void closeAfterAFailedLoadIsRefusedOnce()
    {
        ErrorTraceRig rig({}, ErrorTraceRig::InFrame, true);
        QVERIFY(rig.settleLoad());
        QVERIFY(!rig.window->isEnabled());
        QVERIFY(rig.window->isBusy());
        QVERIFY(!rig.frame->close());
        QVERIFY(rig.frame->close());
        rig.deleteClosedWindows();
        QVERIFY(!rig.window);
        QVERIFY(!rig.appState.childOpen);
    }

    // A window destroyed in the middle of a blink or a reading: what still
    // waits ends quietly and the line is free.
    void destroyedMidPassAndMidRead()
    {
        ErrorTraceRig rig({0x0001}, ErrorTraceRig::InFrame);
        QVERIFY(rig.settleLoad());
        rig.clock.advance(250);
        rig.clearAllButton()->click();
        rig.clock.advance(5);
        delete rig.frame;
        rig.clock.advance(3000);
        QVERIFY(!rig.link.line().isHeld());
    }
};

QTEST_MAIN(ErrorTraceClosingTest)
#include "test_error_trace_closing.moc"
