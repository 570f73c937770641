#include "SystemConfigRig.h"
#include "link/PortMap.h"
#include "link/gui/ComConfigWindow.h"
#include "shell/MainWindow.h"
#include "shell/Twips.h"

#include <QAction>
#include <QTest>

namespace {
void runQueuedCalls()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

// Closing the system configuration window: refused while a guarded exchange
// runs, deferred while another handler still waits for the drive, and the
// program's Exit carried out once the window can go.
class SystemConfigClosingTest : public QObject {
    Q_OBJECT
private slots:
    void closeDuringTheLoadIsRefused()
    {
        SystemConfigRig rig;
        rig.open(SystemConfigRig::InFrame);
        rig.clock.advance(30);
        QVERIFY(!rig.frame->close());
        QVERIFY(rig.settle());
        runQueuedCalls();
        // A refused close stays refused; a new one is accepted.
        QVERIFY(rig.window);
        QVERIFY(rig.appState.childOpen);
        QCOMPARE(rig.readRegisters().size(), 19);
        QVERIFY(rig.frame->close());
        runQueuedCalls();
        QVERIFY(!rig.window);
        QVERIFY(!rig.appState.childOpen);
        QVERIFY(!rig.appState.windowOpen[3]);
    }

    void closeDuringADirectionWriteIsRefused()
    {
        SystemConfigRig rig;
        QVERIFY(rig.openLoaded(SystemConfigRig::InFrame));
        rig.focus("Option1(5)");
        rig.clock.advance(3);
        QVERIFY(!rig.frame->close());
        QVERIFY(rig.settle());
        runQueuedCalls();
        QVERIFY(rig.window);
        QCOMPARE(rig.writes(), (QList<QPair<int, int>> {{255, 4}}));
    }

    // A handler that leaves closing allowed still has its read-back and
    // display to do: the close waits for it, then the window goes.
    void closeDuringANumberBoxChangeWaits()
    {
        SystemConfigRig rig;
        QVERIFY(rig.openLoaded(SystemConfigRig::InFrame));
        rig.type("Text1(5)", "1200");
        rig.clock.advance(3);
        QVERIFY(!rig.frame->close());
        runQueuedCalls();
        QVERIFY(rig.window);
        QVERIFY(rig.settle());
        runQueuedCalls();
        QVERIFY(!rig.window);
        QVERIFY(!rig.appState.childOpen);
        QCOMPARE(rig.writes(), (QList<QPair<int, int>> {{153, 1200}}));
        QCOMPARE(rig.readRegisters(), QList<int> {153});
        QVERIFY(rig.messages.shown.isEmpty());
    }

    // The slider writes queued behind each other all end before the window goes.
    void closeDuringSliderWritesWaits()
    {
        SystemConfigRig rig;
        QVERIFY(rig.openLoaded(SystemConfigRig::InFrame));
        rig.slider("Slider1(0)")->setValue(100);
        rig.slider("Slider1(1)")->setValue(200);
        rig.clock.advance(3);
        QVERIFY(!rig.frame->close());
        QVERIFY(rig.settle());
        runQueuedCalls();
        QVERIFY(!rig.window);
        QCOMPARE(rig.writes(), (QList<QPair<int, int>> {{64, 100}, {65, 200}}));
        QVERIFY(!rig.link.line().isHeld());
    }

    // A window destroyed outright while it waits: its handlers stop without
    // touching it and the line is free again.
    void destroyedMidExchange()
    {
        SystemConfigRig rig;
        QVERIFY(rig.openLoaded());
        rig.button("Command4(0)")->click();
        rig.slider("Slider4")->setValue(300);
        rig.type("Text1(9)", "2");
        rig.clock.advance(20);
        delete rig.window;
        rig.clock.advance(2000);
        QVERIFY(!rig.link.line().isHeld());
        QVERIFY(rig.messages.shown.isEmpty());
    }

    void exitOfTheProgram()
    {
        VirtualClock clock;
        auto *port = new FakeSerialPort(clock); // the main window takes it over
        SimulatedDriveResponder drive(*port, clock);
        RecordingMessages messages;
        StatusText status;
        AppState appState;
        DriveLink link(*port, clock, messages, status);
        PortMap ports = PortMap::fromDevices({QStringLiteral("/dev/fake1")});
        MainWindow main(link, appState, status, messages, ports);
        main.setDriveWindowFactory(AppState::SystemConfig, [&](QWidget *parent) {
            return new SystemConfigWindow(link, appState, status, messages, parent);
        });
        main.show();
        main.findChild<QAction *>(QStringLiteral("Button(1)"))->trigger();
        auto *comConfig = main.findChild<ComConfigWindow *>(QStringLiteral("Form2"));
        comConfig->findChild<QPushButton *>(QStringLiteral("openPort"))->click();
        for (int ms = 0; ms < 10000 && comConfig->isBusy(); ++ms)
            clock.advance(1);
        QVERIFY(port->isOpen());

        main.findChild<QAction *>(QStringLiteral("Button(4)"))->trigger();
        QPointer<SystemConfigWindow> form3 = main.findChild<SystemConfigWindow *>(QStringLiteral("Form3"));
        QVERIFY(form3);
        auto *frame = qobject_cast<QMdiSubWindow *>(form3->parentWidget());
        QVERIFY(frame);
        QCOMPARE(frame->windowTitle(), QStringLiteral("SystemConfig"));
        QCOMPARE(frame->pos(), twipsPoint(3500, 500));
        QVERIFY(appState.childOpen && appState.windowOpen[3]);

        // Exit while the load runs: refused, remembered, carried out when
        // the load has ended.
        clock.advance(40);
        QVERIFY(!main.close());
        runQueuedCalls();
        QVERIFY(form3);
        QVERIFY(main.isVisible());
        for (int ms = 0; ms < 10000 && form3 && form3->runningHandlers() > 0; ++ms)
            clock.advance(1);
        runQueuedCalls();
        runQueuedCalls();
        QVERIFY(!form3);
        QVERIFY(!main.isVisible());
        QVERIFY(!appState.childOpen);
        QVERIFY(!appState.windowOpen[3]);
        QVERIFY(!port->isOpen());
        QVERIFY(messages.shown.isEmpty());
    }
};

QTEST_MAIN(SystemConfigClosingTest)
#include "test_system_config_closing.moc"
