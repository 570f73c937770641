#include "FakeSerialPort.h"
#include "RecordingMessages.h"
#include "SimulatedDriveResponder.h"
#include "VirtualClock.h"
#include "link/DriveLink.h"
#include "link/PortMap.h"
#include "link/StatusText.h"
#include "link/gui/ComConfigWindow.h"
#include "shell/AppState.h"
#include "shell/MainWindow.h"
#include "shell/Twips.h"
#include "tuning/TuningValues.h"
#include "tuning/gui/CurrentLoopWindow.h"

#include <QAction>
#include <QLineEdit>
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

// Form1 as the program shows it: opened from toolbar button 3 in the main
// window, with the port opened from Com Config.
class CurrentLoopInMainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_port = new FakeSerialPort(m_clock); // the main window takes it over
        m_drive = std::make_unique<SimulatedDriveResponder>(*m_port, m_clock);
        m_link = std::make_unique<DriveLink>(*m_port, m_clock, m_messages, m_status);
        m_main = std::make_unique<MainWindow>(*m_link, m_appState, m_status, m_messages, m_ports);
        m_main->setDriveWindowFactory(AppState::CurrentLoop, [this](QWidget *parent) {
            return new CurrentLoopWindow(*m_link, m_appState, m_status, m_messages, m_values, parent);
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

    void exitDuringStartEndsTestModeThenTheProgram()
    {
        command(QStringLiteral("Button(3)"))->trigger();
        QPointer<CurrentLoopWindow> form1 = m_main->findChild<CurrentLoopWindow *>(QStringLiteral("Form1"));
        QVERIFY(form1);
        QPointer<QMdiSubWindow> frame = qobject_cast<QMdiSubWindow *>(form1->parentWidget());
        QVERIFY(frame);
        QCOMPARE(frame->windowTitle(), QStringLiteral("Current Tuning"));
        QCOMPARE(frame->pos(), twipsPoint(3500, 500));
        QVERIFY(m_appState.childOpen && m_appState.windowOpen[1]);
        for (int ms = 0; ms < 1000 && form1->isBusy(); ++ms)
            m_clock.advance(1);
        QCOMPARE(form1->findChild<QLineEdit *>(QStringLiteral("Text1(0)"))->text(), QStringLiteral("1000"));

        form1->findChild<QPushButton *>(QStringLiteral("Command1"))->click();
        m_clock.advance(200);
        QVERIFY(!m_main->close());
        deleteClosedWindows();
        QVERIFY(form1);
        QVERIFY(m_main->isVisible());
        for (int ms = 0; ms < 10000 && form1; ++ms) {
            m_clock.advance(1);
            deleteClosedWindows();
        }
        QVERIFY(!form1);
        QVERIFY(!frame);
        QTRY_VERIFY(!m_main->isVisible());
        QVERIFY(!m_port->isOpen());
        const QByteArray last = m_port->requests.last();
        QCOMPARE(last.left(6), QByteArray::fromHex("010600020000"));
        QVERIFY(!m_drive->model().currentLoop().inTestMode());
        QVERIFY(m_messages.shown.isEmpty());
    }

private:
    QAction *command(const QString &name) const { return m_main->findChild<QAction *>(name); }

    VirtualClock m_clock;
    StatusText m_status;
    RecordingMessages m_messages;
    AppState m_appState;
    TuningValues m_values;
    PortMap m_ports = PortMap::fromDevices({QStringLiteral("/dev/fake1")});
    FakeSerialPort *m_port = nullptr;
    std::unique_ptr<SimulatedDriveResponder> m_drive;
    std::unique_ptr<DriveLink> m_link;
    std::unique_ptr<MainWindow> m_main;
};

QTEST_MAIN(CurrentLoopInMainWindowTest)
#include "test_current_loop_window_in_main_window.moc"
