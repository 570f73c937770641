#include "ProgramWindowsRig.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {
QMdiSubWindow *frameOf(QWidget *content)
{
    return content ? qobject_cast<QMdiSubWindow *>(content->parentWidget()) : nullptr;
}

// The key as the user types it: into the control that has the focus, or the
// main window when none has (a drive window loading is disabled).
void press(QWidget *mainWindow, const QKeySequence &key)
{
    QWidget *focus = QApplication::focusWidget();
    const QKeyCombination combination = key[0];
    QTest::keyClick(focus ? focus : mainWindow, combination.key(), combination.keyboardModifiers());
}

const QKeySequence ctrlW(Qt::CTRL | Qt::Key_W);
const QKeySequence ctrlF4(Qt::CTRL | Qt::Key_F4);
} // namespace

// Every child window closes from the keyboard as by its close box: Ctrl+W
// and Ctrl+F4, with the window's own close handling deciding.
class WindowKeysTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_program.start();
        QCOMPARE(QApplication::activeWindow(), m_program.rig.main.get());
    }
    void cleanup() { m_program.stop(); }

    void keyClosesTheActiveWindow_data()
    {
        QTest::addColumn<int>("button"); // 1: Com Config, already open
        QTest::addColumn<QString>("name");
        QTest::addColumn<QKeySequence>("key");
        QTest::newRow("Com Config, Ctrl+W") << 1 << "Form2" << ctrlW;
        QTest::newRow("parameters, Ctrl+F4") << 2 << "Form5" << ctrlF4;
        QTest::newRow("current loop, Ctrl+W") << 3 << "Form1" << ctrlW;
        QTest::newRow("system configuration, Ctrl+F4") << 4 << "Form3" << ctrlF4;
        QTest::newRow("error trace, Ctrl+W") << 5 << "Form4" << ctrlW;
        QTest::newRow("contact, Ctrl+F4") << 6 << "Info" << ctrlF4;
        QTest::newRow("product information, Ctrl+W") << 7 << "Dialog" << ctrlW;
    }
    void keyClosesTheActiveWindow()
    {
        QFETCH(int, button);
        QFETCH(QString, name);
        QFETCH(QKeySequence, key);
        QPointer<QWidget> window = m_program.open(button, name);
        QVERIFY(window);
        QPointer<QMdiSubWindow> frame = frameOf(window);
        QVERIFY(frame && frame->isVisible());
        QCOMPARE(m_program.rig.main->clientArea()->activeSubWindow(), frame.data());

        press(m_program.rig.main.get(), key);
        m_program.run(1000);
        QVERIFY(!window);
        QVERIFY(!frame);
        QVERIFY(!m_program.rig.appState.childOpen);
        QVERIFY(m_program.rig.messages.shown.isEmpty());
    }

    // "Open" clicked with the mouse takes the focus and is disabled while
    // the port is probed; no drive answers and the window stays: the keys
    // still reach it.
    void comConfigClosesAfterAFailedProbe()
    {
        QPointer<QWidget> window = m_program.open(1, QStringLiteral("Form2"));
        auto *openPort = window->findChild<QPushButton *>(QStringLiteral("openPort"));
        openPort->click(); // closes the port
        m_program.run(100);
        QVERIFY(!m_program.rig.port->isOpen());
        m_program.rig.drive->slave().faults().enqueue(Fault::drop().times(100));
        QTest::mouseClick(openPort, Qt::LeftButton);
        QVERIFY(!openPort->isEnabled());
        m_program.run(3000);
        QVERIFY(openPort->isEnabled());
        QVERIFY(frameOf(window)->isVisible());
        QVERIFY(!m_program.rig.messages.shown.isEmpty());
        m_program.rig.messages.shown.clear();

        press(m_program.rig.main.get(), ctrlW);
        m_program.run(100);
        QVERIFY(!window);
    }

    // During Start the current-loop window holds the close until the
    // exchange that runs has ended, then ends test mode and goes.
    void busyCurrentLoopDefersTheClose()
    {
        QPointer<QWidget> window = m_program.open(3, QStringLiteral("Form1"));
        window->findChild<QPushButton *>(QStringLiteral("Command1"))->click();
        m_program.run(100);
        const qsizetype before = m_program.rig.port->requests.size();
        press(m_program.rig.main.get(), ctrlW);
        m_program.run(1);
        QVERIFY(window);
        QVERIFY(frameOf(window)->isVisible());
        m_program.run(3000);
        QVERIFY(!window);
        const QList<QByteArray> after = m_program.rig.port->requests.mid(before);
        QVERIFY(!after.isEmpty());
        QCOMPARE(after.last().left(6), QByteArray::fromHex("010600020000"));
    }

    // While its load runs the system configuration window refuses the close;
    // the key asked once does not close it later, a new one does.
    void loadingSystemConfigurationRefusesTheClose()
    {
        m_program.rig.command(QStringLiteral("Button(4)"))->trigger();
        m_program.run(20);
        QPointer<QWidget> window = m_program.rig.main->findChild<QWidget *>(QStringLiteral("Form3"));
        QVERIFY(window);
        QVERIFY(!window->isEnabled()); // still loading
        press(m_program.rig.main.get(), ctrlW);
        m_program.run(3000);
        QVERIFY(window);
        QVERIFY(window->isEnabled());
        press(m_program.rig.main.get(), ctrlW);
        m_program.run(100);
        QVERIFY(!window);
    }

private:
    ProgramWindowsRig m_program;
};

QTEST_MAIN(WindowKeysTest)
#include "test_window_keys.moc"
