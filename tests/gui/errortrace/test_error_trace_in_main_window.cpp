#include "FakeSerialPort.h"
#include "RecordingMessages.h"
#include "SimulatedDriveResponder.h"
#include "VirtualClock.h"
#include "errortrace/gui/ErrorTraceWindow.h"
#include "errortrace/gui/FaultIndicator.h"
#include "link/DriveLink.h"
#include "link/PortMap.h"
#include "link/StatusText.h"
#include "link/gui/ComConfigWindow.h"
#include "shell/AppState.h"
#include "shell/MainWindow.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>

namespace {
// Deferred deletions and queued calls, a few rounds, as the event loop would run them.
void settle()
{
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
} // namespace

// Form4 as the program shows it: opened by toolbar button 5 with the port
// open, and the program's Exit while the window refuses or defers its close.
class ErrorTraceInMainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_port = new FakeSerialPort(m_clock); // the main window takes it over
        m_drive = std::make_unique<SimulatedDriveResponder>(*m_port, m_clock);
        m_drive->model().seedFaultHistory({0x0001, 0x0018});
        m_link = std::make_unique<DriveLink>(*m_port, m_clock, m_messages, m_status);
        m_main = std::make_unique<MainWindow>(*m_link, m_appState, m_status, m_messages, m_ports);
        m_main->setDriveWindowFactory(AppState::ErrorTrace, [this](QWidget *parent) {
            return new ErrorTraceWindow(*m_link, m_appState, parent);
        });
        m_main->show();

        command(QStringLiteral("Button(1)"))->trigger();
        auto *comConfig = m_main->findChild<ComConfigWindow *>(QStringLiteral("Form2"));
        comConfig->findChild<QPushButton *>(QStringLiteral("openPort"))->click();
        for (int ms = 0; ms < 10000 && comConfig->isBusy(); ++ms)
            m_clock.advance(1);
        QVERIFY(m_port->isOpen());
        comConfig->parentWidget()->close();
        settle();

        command(QStringLiteral("Button(5)"))->trigger();
        m_form4 = m_main->findChild<ErrorTraceWindow *>(QStringLiteral("Form4"));
        QVERIFY(m_form4);
        for (int ms = 0; ms < 10000 && m_form4->isLoading(); ++ms)
            m_clock.advance(1);
        QVERIFY(!m_form4->isLoading());
        m_messages.shown.clear();
    }
    void cleanup()
    {
        // Frames still open go first: the main window reacts to a frame's
        // end, which must not come while the main window is being destroyed.
        qDeleteAll(m_main->clientArea()->subWindowList());
        m_main.reset();
        m_clock.advance(2000);
        m_drive.reset();
        m_link.reset();
        m_appState = AppState();
    }

    void opensFromToolbarButtonFive()
    {
        QVERIFY(m_appState.childOpen);
        auto *frame = qobject_cast<QMdiSubWindow *>(m_form4->parentWidget());
        QVERIFY(frame);
        QVERIFY(frame->isVisible());
        QCOMPARE(frame->windowTitle(), QStringLiteral("Error Trace"));
        QCOMPARE(frame->pos(), QPoint(4500 / 15, 1500 / 15));
        QVERIFY(m_form4->indicator(0)->isRecorded());
    }

    // Exit before the first pass: the window refuses once, and the program
    // asks again and ends.
    void exitBeforeTheFirstPassEndsTheProgram()
    {
        QVERIFY(!m_main->close());
        QVERIFY(m_main->isVisible());
        settle();
        QVERIFY(!m_form4);
        QVERIFY(!m_main->isVisible());
        QVERIFY(!m_appState.childOpen);
        QVERIFY(!m_port->isOpen());
    }

    // Exit while record 0 blinks: the window goes when its 200 ms wait ends,
    // and the program with it.
    void exitDuringABlinkEndsTheProgramAfterIt()
    {
        m_clock.advance(250);
        QVERIFY(m_form4->isPassRunning());
        QVERIFY(!m_main->close());
        m_clock.advance(140);
        settle();
        QVERIFY(m_form4);
        QVERIFY(m_main->isVisible());

        m_clock.advance(20);
        settle();
        QVERIFY(!m_form4);
        QVERIFY(!m_main->isVisible());
        QVERIFY(!m_port->isOpen());
    }

    // After a failed reading the window is disabled and busy; Exit still ends
    // the program.
    void exitAfterAFailedReadingEndsTheProgram()
    {
        m_form4->parentWidget()->close();
        m_form4->parentWidget()->close();
        settle();
        QVERIFY(!m_form4);
        QVERIFY(!m_appState.childOpen);

        m_drive->slave().faults().setPersistent(Fault::drop());
        command(QStringLiteral("Button(5)"))->trigger();
        m_form4 = m_main->findChild<ErrorTraceWindow *>(QStringLiteral("Form4"));
        QVERIFY(m_form4);
        for (int ms = 0; ms < 10000 && m_form4->isLoading(); ++ms)
            m_clock.advance(1);
        QVERIFY(!m_form4->isEnabled());

        QVERIFY(!m_main->close());
        settle();
        QVERIFY(!m_form4);
        QVERIFY(!m_main->isVisible());
    }

private:
    QAction *command(const QString &name) const { return m_main->findChild<QAction *>(name); }

    VirtualClock m_clock;
    FakeSerialPort *m_port = nullptr;
    std::unique_ptr<SimulatedDriveResponder> m_drive;
    RecordingMessages m_messages;
    StatusText m_status;
    AppState m_appState;
    PortMap m_ports = PortMap::fromDevices({QStringLiteral("/dev/fake0")});
    std::unique_ptr<DriveLink> m_link;
    std::unique_ptr<MainWindow> m_main;
    QPointer<ErrorTraceWindow> m_form4;
};

QTEST_MAIN(ErrorTraceInMainWindowTest)
#include "test_error_trace_in_main_window.moc"
