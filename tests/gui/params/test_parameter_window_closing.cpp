/*
 * Checks that closing the parameter window waits for a running drive command, and that exit and
 * close remove the window and clear the app's child-open flag. A window destroyed mid-command must
 * leave the link free. Each test drives a ParameterWindowRig with clicks and a virtual clock, then
 * flushes deferred deletions before it checks the rig's window and frame pointers.
 */
#include "ParameterWindowRig.h"

#include <QTest>

namespace {
void deleteClosedWindows()
{
    // Only DeferredDelete events are delivered, so widgets that scheduled their own deletion on
    // close are gone, and the rig's pointers read null, before the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

// Closing the parameter window, idle or while it waits for the drive.
class ParameterWindowClosingTest : public QObject {
    Q_OBJECT
private slots:
    void closeWhileBusyWaitsForTheCommand()
    {
        ParameterWindowRig rig(ParameterWindowRig::InMainWindow);
        rig.click("readdata");
        // 20 virtual ms into the read the command is still waiting for the drive.
        rig.clock.advance(20);

        // The close is refused while the command runs: the window stays visible and the child
        // stays open.
        QVERIFY(!rig.frame->close());
        deleteClosedWindows();
        QVERIFY(rig.window);
        QVERIFY(rig.window->isVisible());
        QVERIFY(rig.appState.childOpen);

        // Letting the read end is enough: the earlier close request then takes effect with no
        // second close call.
        QVERIFY(rig.settle());
        deleteClosedWindows();
        QVERIFY(!rig.window);
        QVERIFY(!rig.frame);
        QVERIFY(!rig.appState.childOpen);
        // The whole read of 21 registers went out although a close was asked for halfway.
        QCOMPARE(rig.requestedRegisters(3).size(), 21);
        QCOMPARE(rig.messages.texts(), QStringList {QStringLiteral("Read finish successfully!")});
    }

    void exitClosesAnIdleWindow()
    {
        ParameterWindowRig rig(ParameterWindowRig::InMainWindow);
        rig.click("readdata");
        QVERIFY(rig.settle());

        // Toolbar button 4 exits, and on an idle window the close goes through at once.
        rig.toolbar(4);
        deleteClosedWindows();
        QVERIFY(!rig.window);
        QVERIFY(!rig.frame);
        QVERIFY(!rig.appState.childOpen);
    }

    void closedWindowHoldsNoRows()
    {
        ParameterWindowRig rig;
        rig.click("readdata");
        QVERIFY(rig.settle());
        QVERIFY(rig.window->close());
        QVERIFY(!rig.appState.childOpen);
        // A closed window empties its grid.
        QCOMPARE(rig.grid()->rowCount(), 0);
    }

    // A window destroyed outright while it waits for the drive: its command
    // stops without touching it, and the line is free for the next window.
    void windowDestroyedMidCommand()
    {
        ParameterWindowRig rig;
        rig.click("reset");
        rig.clock.advance(30);
        // The reset command is still under way when its window is deleted.
        delete rig.window;
        // This runs the clock long past any wait or retry of the command, none of which may reach
        // the deleted window.
        rig.clock.advance(5000);
        QVERIFY(!rig.link.line().isHeld());

        // A second window on the same link, with the records cleared, so the checks below see only
        // its own read.
        ParameterWindow next(rig.link, rig.appState, rig.messages, rig.dialogs);
        rig.messages.shown.clear();
        rig.port.requests.clear();
        auto read = next.readRam();
        QVERIFY(rig.clock.runUntilReady(read));
        QCOMPARE(rig.requestedRegisters(3).size(), 21);
        QCOMPARE(rig.messages.texts(), QStringList {QStringLiteral("Read finish successfully!")});
    }
};

QTEST_MAIN(ParameterWindowClosingTest)
#include "test_parameter_window_closing.moc"
