#include "MainWindowRig.h"
#include "errortrace/gui/ErrorTraceWindow.h"
#include "errortrace/gui/FaultIndicator.h"

#include <QMdiArea>
#include <QMdiSubWindow>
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
        m_rig.build();
        m_rig.drive->model().seedFaultHistory({0x0001, 0x0018});
        m_rig.main->setDriveWindowFactory(AppState::ErrorTrace, [this](QWidget *parent) {
            return new ErrorTraceWindow(*m_rig.link, m_rig.appState, parent);
        });
        ComConfigWindow *comConfig = m_rig.showAndOpenPort();
        QVERIFY(m_rig.port->isOpen());
        comConfig->parentWidget()->close();
        settle();

        command(QStringLiteral("Button(5)"))->trigger();
        m_form4 = m_rig.main->findChild<ErrorTraceWindow *>(QStringLiteral("Form4"));
        QVERIFY(m_form4);
        for (int ms = 0; ms < 10000 && m_form4->isLoading(); ++ms)
            m_rig.clock.advance(1);
        QVERIFY(!m_form4->isLoading());
        m_rig.messages.shown.clear();
    }
    void cleanup()
    {
        // Frames still open go first: the main window reacts to a frame's
        // end, which must not come while the main window is being destroyed.
        qDeleteAll(m_rig.main->clientArea()->subWindowList());
        m_rig.main.reset();
        m_rig.clock.advance(2000);
        m_rig.reset();
    }

    void opensFromToolbarButtonFive()
    {
        QVERIFY(m_rig.appState.childOpen);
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
        QVERIFY(!m_rig.main->close());
        QVERIFY(m_rig.main->isVisible());
        settle();
        QVERIFY(!m_form4);
        QVERIFY(!m_rig.main->isVisible());
        QVERIFY(!m_rig.appState.childOpen);
        QVERIFY(!m_rig.port->isOpen());
    }

    // Exit while record 0 blinks: the window goes when its 200 ms wait ends,
    // and the program with it.
    void exitDuringABlinkEndsTheProgramAfterIt()
    {
        m_rig.clock.advance(250);
        QVERIFY(m_form4->isPassRunning());
        QVERIFY(!m_rig.main->close());
        m_rig.clock.advance(140);
        settle();
        QVERIFY(m_form4);
        QVERIFY(m_rig.main->isVisible());

        m_rig.clock.advance(20);
        settle();
        QVERIFY(!m_form4);
        QVERIFY(!m_rig.main->isVisible());
        QVERIFY(!m_rig.port->isOpen());
    }

    // After a failed reading the window is disabled and busy; Exit still ends
    // the program.
    void exitAfterAFailedReadingEndsTheProgram()
    {
        m_form4->parentWidget()->close();
        m_form4->parentWidget()->close();
        settle();
        QVERIFY(!m_form4);
        QVERIFY(!m_rig.appState.childOpen);

        m_rig.drive->slave().faults().setPersistent(Fault::drop());
        command(QStringLiteral("Button(5)"))->trigger();
        m_form4 = m_rig.main->findChild<ErrorTraceWindow *>(QStringLiteral("Form4"));
        QVERIFY(m_form4);
        for (int ms = 0; ms < 10000 && m_form4->isLoading(); ++ms)
            m_rig.clock.advance(1);
        QVERIFY(!m_form4->isEnabled());

        QVERIFY(!m_rig.main->close());
        settle();
        QVERIFY(!m_form4);
        QVERIFY(!m_rig.main->isVisible());
    }

private:
    QAction *command(const QString &name) const { return m_rig.command(name); }

    MainWindowRig m_rig{QStringLiteral("/dev/fake0")};
    QPointer<ErrorTraceWindow> m_form4;
};

QTEST_MAIN(ErrorTraceInMainWindowTest)
#include "test_error_trace_in_main_window.moc"
