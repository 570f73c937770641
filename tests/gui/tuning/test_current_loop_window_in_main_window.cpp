/*
 * Drives the current-loop window as the main window hosts it. A factory builds it inside an MDI
 * sub-window over the rig's link, and every window built shares one TuningValues. Time moves only
 * through the rig's clock, in 1 ms steps. Each step is paired with deleteClosedWindows so that
 * closed windows are really destroyed and QPointer guards go null. One test shows a program exit
 * being held back until the window's close has ended test mode. The other reopens the window while
 * the old one is still writing register 2.
 */
#include "MainWindowRig.h"
#include "shell/Twips.h"
#include "tuning/TuningValues.h"
#include "tuning/gui/CurrentLoopWindow.h"

#include <QLineEdit>
#include <QMdiSubWindow>
#include <QTest>

namespace {
// Outside a running event loop, deleteLater requests stay queued until DeferredDelete events are
// sent explicitly. This helper flushes ordinary posted events, then the deletions, then whatever
// those deletions posted.
void deleteClosedWindows()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents(); // what the window's going set in motion
}
} // namespace

// Form1 as the program shows it: opened from toolbar button 3 in the main
// window, with the port opened from Com Config.
class CurrentLoopInMainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_rig.build();
        // The factory captures m_values, so each window built for this test reads and writes the
        // same tuning values.
        m_rig.main->setDriveWindowFactory(AppState::CurrentLoop, [this](QWidget *parent) {
            return new CurrentLoopWindow(*m_rig.link, m_rig.appState, m_rig.status, m_rig.messages, m_values, parent);
        });
        m_rig.showAndOpenPort();
        QVERIFY(m_rig.port->isOpen());
        // Clearing the box log from opening the port means the later isEmpty checks only see
        // messages this test caused.
        m_rig.messages.shown.clear();
    }
    void cleanup() { m_rig.reset(); }


    void exitDuringStartEndsTestModeThenTheProgram()
    {
        command(QStringLiteral("Button(3)"))->trigger();
        QPointer<CurrentLoopWindow> form1 = m_rig.main->findChild<CurrentLoopWindow *>(QStringLiteral("Form1"));
        QVERIFY(form1);
        QPointer<QMdiSubWindow> frame = qobject_cast<QMdiSubWindow *>(form1->parentWidget());
        QVERIFY(frame);
        QCOMPARE(frame->windowTitle(), QStringLiteral("Current Tuning"));
        QCOMPARE(frame->pos(), twipsPoint(3500, 500));
        QVERIFY(m_rig.appState.childOpen && m_rig.appState.windowOpen[1]);
        // The window reads the drive as it opens. Stepping 1 ms until it is idle, capped at 1000
        // ms, makes a stuck window fail rather than hang.
        for (int ms = 0; ms < 1000 && form1->isBusy(); ++ms)
            m_rig.clock.advance(1);
        QCOMPARE(form1->findChild<QLineEdit *>(QStringLiteral("Text1(0)"))->text(), QStringLiteral("1000"));

        form1->findChild<QPushButton *>(QStringLiteral("Command1"))->click();
        m_rig.clock.advance(200);
        // The exit is refused while the step command runs, and the main window stays up.
        QVERIFY(!m_rig.main->close());
        deleteClosedWindows();
        QVERIFY(form1);
        QVERIFY(m_rig.main->isVisible());
        // Up to 10 s of simulated time for the window's close to end the exchange, write register
        // 2 and be deleted. form1 turns null once it is gone.
        for (int ms = 0; ms < 10000 && form1; ++ms) {
            m_rig.clock.advance(1);
            deleteClosedWindows();
        }
        QVERIFY(!form1);
        QVERIFY(!frame);
        // QTRY_VERIFY, because the main window's deferred exit may need the event loop after the
        // child has gone.
        QTRY_VERIFY(!m_rig.main->isVisible());
        QVERIFY(!m_rig.port->isOpen());
        const QByteArray last = m_rig.port->requests.last();
        // Only the first six bytes are compared, leaving the rest of the frame unchecked.
        QCOMPARE(last.left(6), QByteArray::fromHex("010600020000"));
        QVERIFY(!m_rig.drive->model().currentLoop().inTestMode());
        QVERIFY(m_rig.messages.shown.isEmpty());
    }

    // "CurrentLoop" chosen while the window's close still writes register 2:
    // the window opens afresh once the old one has gone, and every drive
    // window can be opened after it (none is refused as "the other window").
    void reopenWhileClosingOpensItAfresh()
    {
        m_rig.main->setDriveWindowFactory(AppState::SystemConfig, [this](QWidget *parent) {
            auto *w = new QWidget(parent);
            w->setObjectName(QStringLiteral("Form3"));
            w->setWindowTitle(QStringLiteral("SystemConfig"));
            m_rig.appState.windowOpen[AppState::SystemConfig] = true;
            return w;
        });
        command(QStringLiteral("Button(3)"))->trigger();
        QPointer<CurrentLoopWindow> first = m_rig.main->findChild<CurrentLoopWindow *>(QStringLiteral("Form1"));
        for (int ms = 0; ms < 1000 && first->isBusy(); ++ms)
            m_rig.clock.advance(1);
        const int before = int(m_rig.port->requests.size());
        qobject_cast<QMdiSubWindow *>(first->parentWidget())->close();
        m_rig.clock.advance(3); // the close's write of register 2 is on the line
        QVERIFY(first);
        command(QStringLiteral("Button(3)"))->trigger();

        CurrentLoopWindow *second = nullptr;
        // The old window may still be found under the name Form1 while it is closing. Only a
        // different, idle instance counts as the reopened one.
        for (int ms = 0; ms < 2000 && !(second && !second->isBusy()); ++ms) {
            m_rig.clock.advance(1);
            deleteClosedWindows();
            auto *found = m_rig.main->findChild<CurrentLoopWindow *>(QStringLiteral("Form1"));
            second = found != first.data() ? found : nullptr;
        }
        QVERIFY(!first);
        QVERIFY(second);
        QVERIFY(m_rig.messages.shown.isEmpty());
        const QList<QByteArray> requests = m_rig.port->requests.mid(before);
        // Three requests in all: the old window's register-2 write first, then the new window's
        // opening traffic.
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests[0].left(6), QByteArray::fromHex("010600020000"));
        QCOMPARE(requests[1].left(6), QByteArray::fromHex("010300000001"));
        QVERIFY(m_rig.appState.childOpen && m_rig.appState.windowOpen[1]);

        qobject_cast<QMdiSubWindow *>(second->parentWidget())->close();
        // Waits until no current-loop window remains, so the next command meets no window still
        // closing.
        for (int ms = 0; ms < 1000 && m_rig.main->findChild<CurrentLoopWindow *>(); ++ms) {
            m_rig.clock.advance(1);
            deleteClosedWindows();
        }
        command(QStringLiteral("Button(4)"))->trigger();
        // Form3 existing proves the refused-as-other-window path was not taken.
        QVERIFY(m_rig.main->findChild<QWidget *>(QStringLiteral("Form3")));
        QVERIFY(m_rig.messages.shown.isEmpty());
    }

private:
    QAction *command(const QString &name) const { return m_rig.command(name); }

    MainWindowRig m_rig{QStringLiteral("/dev/fake1")};
    TuningValues m_values;
};

QTEST_MAIN(CurrentLoopInMainWindowTest)
#include "test_current_loop_window_in_main_window.moc"
