#include "MainWindowRig.h"
#include "shell/Twips.h"
#include "tuning/TuningValues.h"
#include "tuning/gui/CurrentLoopWindow.h"

#include <QLineEdit>
#include <QMdiSubWindow>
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
        m_rig.build();
        m_rig.main->setDriveWindowFactory(AppState::CurrentLoop, [this](QWidget *parent) {
            return new CurrentLoopWindow(*m_rig.link, m_rig.appState, m_rig.status, m_rig.messages, m_values, parent);
        });
        m_rig.showAndOpenPort();
        QVERIFY(m_rig.port->isOpen());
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
        for (int ms = 0; ms < 1000 && form1->isBusy(); ++ms)
            m_rig.clock.advance(1);
        QCOMPARE(form1->findChild<QLineEdit *>(QStringLiteral("Text1(0)"))->text(), QStringLiteral("1000"));

        form1->findChild<QPushButton *>(QStringLiteral("Command1"))->click();
        m_rig.clock.advance(200);
        QVERIFY(!m_rig.main->close());
        deleteClosedWindows();
        QVERIFY(form1);
        QVERIFY(m_rig.main->isVisible());
        for (int ms = 0; ms < 10000 && form1; ++ms) {
            m_rig.clock.advance(1);
            deleteClosedWindows();
        }
        QVERIFY(!form1);
        QVERIFY(!frame);
        QTRY_VERIFY(!m_rig.main->isVisible());
        QVERIFY(!m_rig.port->isOpen());
        const QByteArray last = m_rig.port->requests.last();
        QCOMPARE(last.left(6), QByteArray::fromHex("010600020000"));
        QVERIFY(!m_rig.drive->model().currentLoop().inTestMode());
        QVERIFY(m_rig.messages.shown.isEmpty());
    }

private:
    QAction *command(const QString &name) const { return m_rig.command(name); }

    MainWindowRig m_rig{QStringLiteral("/dev/fake1")};
    TuningValues m_values;
};

QTEST_MAIN(CurrentLoopInMainWindowTest)
#include "test_current_loop_window_in_main_window.moc"
