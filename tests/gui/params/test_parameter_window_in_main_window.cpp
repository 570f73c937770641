#include "FakeFileDialogs.h"
#include "FakeSerialPort.h"
#include "RecordingMessages.h"
#include "SimulatedDriveResponder.h"
#include "VirtualClock.h"
#include "link/DriveLink.h"
#include "link/PortMap.h"
#include "link/StatusText.h"
#include "link/gui/ComConfigWindow.h"
#include "params/gui/ParameterWindow.h"
#include "shell/AppState.h"
#include "shell/MainWindow.h"
#include "shell/Twips.h"

#include <QAction>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>

namespace {
void deleteClosedWindows()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

// Form5 as the program shows it: in the main window, opened by toolbar button
// 2 or the menu, with the port opened from Com Config.
class ParameterWindowInMainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_port = new FakeSerialPort(m_clock); // the main window takes it over
        m_drive = std::make_unique<SimulatedDriveResponder>(*m_port, m_clock);
        m_link = std::make_unique<DriveLink>(*m_port, m_clock, m_messages, m_status);
        m_main = std::make_unique<MainWindow>(*m_link, m_appState, m_status, m_messages, m_ports);
        m_main->setDriveWindowFactory(AppState::Parameters, [this](QWidget *parent) {
            return new ParameterWindow(*m_link, m_appState, m_messages, m_dialogs, parent);
        });
        m_main->show();

        command(QStringLiteral("Button(1)"))->trigger();
        auto *comConfig = m_main->findChild<ComConfigWindow *>(QStringLiteral("Form2"));
        comConfig->findChild<QPushButton *>(QStringLiteral("openPort"))->click();
        for (int ms = 0; ms < 10000 && comConfig->isBusy(); ++ms)
            m_clock.advance(1);
        QVERIFY(m_port->isOpen());
        m_messages.shown.clear();
    }
    void cleanup()
    {
        m_main.reset();
        m_drive.reset();
        m_link.reset();
        m_appState = AppState();
    }

    void toolbarButtonTwoOpensItAtOnce()
    {
        command(QStringLiteral("Button(2)"))->trigger();
        QPointer<ParameterWindow> form5 = m_main->findChild<ParameterWindow *>(QStringLiteral("Form5"));
        QVERIFY(form5);
        QVERIFY(form5->isVisible());
        QVERIFY(!m_appState.childOpen);
        QPointer<QMdiSubWindow> frame = qobject_cast<QMdiSubWindow *>(form5->parentWidget());
        QVERIFY(frame);
        QCOMPARE(frame->windowTitle(), QStringLiteral("Parameters Configuration "));
        QCOMPARE(frame->pos(), twipsPoint(2000, 500));

        // Closing the program while the window waits for the drive: the
        // window stays until its read has ended, then goes.
        form5->findChild<QPushButton *>(QStringLiteral("readdata"))->click();
        m_clock.advance(20);
        QVERIFY(!m_main->close());
        deleteClosedWindows();
        QVERIFY(form5);
        for (int ms = 0; ms < 10000 && form5 && form5->isBusy(); ++ms)
            m_clock.advance(1);
        deleteClosedWindows();
        QVERIFY(!form5);
        QVERIFY(!frame);
        // The exit was remembered: the program ends, its port closed.
        QTRY_VERIFY(!m_main->isVisible());
        QVERIFY(!m_port->isOpen());
        QCOMPARE(m_messages.texts(), QStringList {QStringLiteral("Read finish successfully!")});
        QCOMPARE(m_port->requests.size(), 1 + 21); // the probe, then the whole read
    }

    void menuCommandFollowsTheDriveWindowRule()
    {
        command(QStringLiteral("displaypara"))->trigger();
        QPointer<ParameterWindow> form5 = m_main->findChild<ParameterWindow *>(QStringLiteral("Form5"));
        QVERIFY(form5);
        QVERIFY(m_appState.childOpen);

        form5->toolbarButton(4)->trigger(); // "Exit"
        deleteClosedWindows();
        QVERIFY(!form5);
        QVERIFY(!m_appState.childOpen);
    }

private:
    QAction *command(const QString &name) const { return m_main->findChild<QAction *>(name); }

    VirtualClock m_clock;
    StatusText m_status;
    RecordingMessages m_messages;
    AppState m_appState;
    FakeFileDialogs m_dialogs;
    PortMap m_ports = PortMap::fromDevices({QStringLiteral("/dev/fake1")});
    FakeSerialPort *m_port = nullptr;
    std::unique_ptr<SimulatedDriveResponder> m_drive;
    std::unique_ptr<DriveLink> m_link;
    std::unique_ptr<MainWindow> m_main;
};

QTEST_MAIN(ParameterWindowInMainWindowTest)
#include "test_parameter_window_in_main_window.moc"
