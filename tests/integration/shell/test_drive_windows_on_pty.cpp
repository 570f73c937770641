#include "RealShell.h"

#include "sysconfig/gui/SystemConfigWindow.h"
#include "tuning/TuningValues.h"
#include "tuning/gui/CurrentLoopWindow.h"

#include <QApplication>
#include <QMdiSubWindow>

#include <memory>

// Overlapping user actions on the drive windows of the program's main window,
// through the real serial port against the simulated drive: what the drive
// was asked is judged from its own record of the requests it framed (a
// retry after a busy machine's early look repeats a request, never adds
// another), and what the window shows must match the drive.
namespace {
const QString autoCloses = QStringLiteral("Current loop testing interface will be closed!");
const QString otherWindowOpen = QStringLiteral("Please shut down the other window first!");

struct Request {
    int function;
    int reg;
    int value;
    bool operator==(const Request &) const = default;
};
char *toString(const Request &r)
{
    return qstrdup(qPrintable(QStringLiteral("f%1 r%2 v%3").arg(r.function).arg(r.reg).arg(r.value)));
}

// The requests the drive framed from `from` on, a repeated one (a retry) once.
QList<Request> distinctRequests(const SimulatedDrive &drive, int from)
{
    QList<Request> list;
    for (const ReplyRecord &reply : drive.records().mid(from)) {
        if (reply.request.size() < 6)
            continue;
        const auto word = [&](int at) { return quint8(reply.request[at]) << 8 | quint8(reply.request[at + 1]); };
        const Request request {quint8(reply.request[1]), word(2), word(4)};
        if (list.isEmpty() || !(list.last() == request))
            list << request;
    }
    return list;
}

// The main window on the real port with the program's tuning and system
// configuration windows behind its toolbar buttons 3 and 4.
struct ShellWithDriveWindows : RealShell {
    explicit ShellWithDriveWindows(const QString &device)
        : RealShell(device)
    {
        window.setDriveWindowFactory(AppState::CurrentLoop, [this](QWidget *parent) {
            return new CurrentLoopWindow(link, appState, status, messages, tuningValues, parent);
        });
        window.setDriveWindowFactory(AppState::SystemConfig, [this](QWidget *parent) {
            return new SystemConfigWindow(link, appState, status, messages, parent);
        });
    }
    TuningValues tuningValues;

    CurrentLoopWindow *currentLoop() const { return window.findChild<CurrentLoopWindow *>(QStringLiteral("Form1")); }
    SystemConfigWindow *systemConfig() const { return window.findChild<SystemConfigWindow *>(QStringLiteral("Form3")); }
    static QMdiSubWindow *frameOf(QWidget *content) { return qobject_cast<QMdiSubWindow *>(content->parentWidget()); }
};
} // namespace

class DriveWindowsOnPtyTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_drive = std::make_unique<SimulatedDrive>();
        QVERIFY2(m_drive->start(), qPrintable(m_drive->errorText()));
        m_drive->setRecording(true);
        m_shell = std::make_unique<ShellWithDriveWindows>(m_drive->portPath());
        QString why;
        QVERIFY2(m_shell->openUntilFound(*m_drive, &why), qPrintable(why));
        m_shell->messages.shown.clear();
    }
    void cleanup()
    {
        m_shell.reset();
        m_drive.reset();
    }

    // The tuning window closed and chosen again at once: the closing one ends
    // test mode, a fresh one opens and loads, and the other drive windows can
    // still be opened afterwards.
    void reopenDuringCloseOpensAfresh()
    {
        ShellWithDriveWindows &shell = *m_shell;
        shell.button(3)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(shell.currentLoop() && !shell.currentLoop()->isBusy(), 5000);
        QPointer<CurrentLoopWindow> first = shell.currentLoop();
        const int mark = int(m_drive->records().size());

        shell.frameOf(first)->close();
        shell.button(3)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!first && shell.currentLoop() && !shell.currentLoop()->isBusy(), 5000);

        QCOMPARE(distinctRequests(*m_drive, mark), (QList<Request> {{6, 2, 0}, {3, 0, 1}, {3, 1, 1}}));
        QVERIFY(shell.record.brokenRules(m_drive->records()).isEmpty());
        QCOMPARE(shell.messages.textsBesideReceiveFaults(), QStringList());
        QVERIFY(!m_drive->model().currentLoop().inTestMode());

        QPointer<CurrentLoopWindow> second = shell.currentLoop();
        shell.frameOf(second)->close();
        QTRY_VERIFY_WITH_TIMEOUT(!second, 5000);
        shell.button(4)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(shell.systemConfig() && !shell.systemConfig()->loading(), 5000);
        QCOMPARE(shell.messages.textsBesideReceiveFaults(), QStringList());
    }

    // Start clicked while the drive tunes itself is refused: the gains the
    // drive chose are not overwritten, and the window takes them.
    void startDuringAutoIsRefused()
    {
        ShellWithDriveWindows &shell = *m_shell;
        shell.button(3)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(shell.currentLoop() && !shell.currentLoop()->isBusy(), 5000);
        QPointer<CurrentLoopWindow> window = shell.currentLoop();
        const int mark = int(m_drive->records().size());

        window->findChild<QPushButton *>(QStringLiteral("Command2"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!distinctRequests(*m_drive, mark).isEmpty(), 5000); // Auto's 97 <- 1 reached the drive
        QPushButton *start = window->findChild<QPushButton *>(QStringLiteral("Command1"));
        QVERIFY(!start->isEnabled());
        start->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window || !window->isVisible(), 10000);

        QCOMPARE(distinctRequests(*m_drive, mark), (QList<Request> {{6, 97, 1}, {3, 0, 1}, {3, 1, 1}, {6, 2, 0}}));
        QVERIFY(shell.record.brokenRules(m_drive->records()).isEmpty());
        QCOMPARE(shell.messages.textsBesideReceiveFaults(), QStringList {autoCloses});
        QCOMPARE(shell.tuningValues.currentKp, float(m_drive->model().ram(0)));
        QCOMPARE(shell.tuningValues.currentKi, float(m_drive->model().ram(1)));
    }

    // A double click on the pulser's Start: the second click lands on Stop,
    // which has just taken Start's place, and is swallowed. The pulser runs
    // and the window shows Stop.
    void doubleClickOnPulserStartStartsItOnce()
    {
        ShellWithDriveWindows &shell = *m_shell;
        shell.button(4)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(shell.systemConfig() && !shell.systemConfig()->loading()
                                     && shell.systemConfig()->runningHandlers() == 0,
                                 5000);
        SystemConfigWindow *window = shell.systemConfig();
        QApplication::setActiveWindow(&shell.window);
        QVERIFY(QTest::qWaitForWindowActive(&shell.window));
        const int mark = int(m_drive->records().size());

        auto *start = window->findChild<QPushButton *>(QStringLiteral("Command4(0)"));
        auto *stop = window->findChild<QPushButton *>(QStringLiteral("Command4(1)"));
        QTest::mouseClick(start, Qt::LeftButton);
        QVERIFY(!stop->isHidden());
        QTest::mouseDClick(stop, Qt::LeftButton);
        QTest::mouseRelease(stop, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window->runningHandlers() == 0, 10000);

        QCOMPARE(distinctRequests(*m_drive, mark), (QList<Request> {{6, 28, 1}, {6, 26, 1}, {6, 25, 5}, {6, 24, 1000},
                                                                   {6, 27, 50}, {6, 22, 10}, {6, 9, 1}}));
        QVERIFY(shell.record.brokenRules(m_drive->records()).isEmpty());
        QVERIFY(m_drive->model().pulser().running());
        QVERIFY(!stop->isHidden() && start->isHidden());
        QCOMPARE(shell.messages.textsBesideReceiveFaults(), QStringList());
    }

private:
    std::unique_ptr<SimulatedDrive> m_drive;
    std::unique_ptr<ShellWithDriveWindows> m_shell;
};

QTEST_MAIN(DriveWindowsOnPtyTest)
#include "test_drive_windows_on_pty.moc"
