#include "FakeFileDialogs.h"
#include "MainWindowRig.h"
#include "params/gui/ParameterWindow.h"
#include "shell/Twips.h"

#include <QMdiSubWindow>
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
        m_rig.build();
        m_rig.main->setDriveWindowFactory(AppState::Parameters, [this](QWidget *parent) {
            return new ParameterWindow(*m_rig.link, m_rig.appState, m_rig.messages, m_dialogs, parent);
        });
        m_rig.showAndOpenPort();
        QVERIFY(m_rig.port->isOpen());
        m_rig.messages.shown.clear();
    }
    void cleanup() { m_rig.reset(); }

    void toolbarButtonTwoOpensItAtOnce()
    {
        command(QStringLiteral("Button(2)"))->trigger();
        QPointer<ParameterWindow> form5 = m_rig.main->findChild<ParameterWindow *>(QStringLiteral("Form5"));
        QVERIFY(form5);
        QVERIFY(form5->isVisible());
        QVERIFY(!m_rig.appState.childOpen);
        QPointer<QMdiSubWindow> frame = qobject_cast<QMdiSubWindow *>(form5->parentWidget());
        QVERIFY(frame);
        QCOMPARE(frame->windowTitle(), QStringLiteral("Parameters Configuration "));
        QCOMPARE(frame->pos(), twipsPoint(2000, 500));

        // Closing the program while the window waits for the drive: the
        // window stays until its read has ended, then goes.
        form5->findChild<QPushButton *>(QStringLiteral("readdata"))->click();
        m_rig.clock.advance(20);
        QVERIFY(!m_rig.main->close());
        deleteClosedWindows();
        QVERIFY(form5);
        for (int ms = 0; ms < 10000 && form5 && form5->isBusy(); ++ms)
            m_rig.clock.advance(1);
        deleteClosedWindows();
        QVERIFY(!form5);
        QVERIFY(!frame);
        // The exit was remembered: the program ends, its port closed.
        QTRY_VERIFY(!m_rig.main->isVisible());
        QVERIFY(!m_rig.port->isOpen());
        QCOMPARE(m_rig.messages.texts(), QStringList {QStringLiteral("Read finish successfully!")});
        QCOMPARE(m_rig.port->requests.size(), 1 + 21); // the probe, then the whole read
    }

    void menuCommandFollowsTheDriveWindowRule()
    {
        command(QStringLiteral("displaypara"))->trigger();
        QPointer<ParameterWindow> form5 = m_rig.main->findChild<ParameterWindow *>(QStringLiteral("Form5"));
        QVERIFY(form5);
        QVERIFY(m_rig.appState.childOpen);

        form5->toolbarButton(4)->trigger(); // "Exit"
        deleteClosedWindows();
        QVERIFY(!form5);
        QVERIFY(!m_rig.appState.childOpen);
    }

private:
    QAction *command(const QString &name) const { return m_rig.command(name); }

    MainWindowRig m_rig{QStringLiteral("/dev/fake1")};
    FakeFileDialogs m_dialogs;
};

QTEST_MAIN(ParameterWindowInMainWindowTest)
#include "test_parameter_window_in_main_window.moc"
