#include "../../gui/params/FakeFileDialogs.h"
#include "../../gui/support/FakeBundleConsent.h"
#include "RealShell.h"

#include "params/gui/ParameterWindow.h"
#include "support/gui/SupportBundleCommands.h"
#include "sysconfig/gui/SystemConfigWindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>
#include <quazip.h>

// Stops that must run, operations that end with their port session, values
// taken as typed and Exit during the support bundle, through the real serial
// port against the simulated drive. Outcomes are judged from the drives' own
// records of the requests they framed (a retry repeats a request, never adds
// another) and their registers, never from a wait ending on time.
namespace {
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
QList<Request> distinctRequests(const SimulatedDrive &drive, int from = 0)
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

QList<Request> writesOnly(const QList<Request> &requests)
{
    QList<Request> writes;
    for (const Request &r : requests) {
        if (r.function == 6)
            writes << r;
    }
    return writes;
}

const QList<Request> pulserStart {{6, 28, 1}, {6, 26, 1}, {6, 25, 5}, {6, 24, 1000}, {6, 27, 50}, {6, 22, 10}, {6, 9, 1}};
const Request pulserStop {6, 9, 0};
const Request probe {3, 0, 1};
const QString comError = QStringLiteral("Please check connection and restart\uFF01");

// The main window on the real port with the parameter window (toolbar
// button 2), the system configuration window (button 4) and the support
// bundle's menu items.
struct ShellOnPty : RealShell {
    explicit ShellOnPty(const QString &device)
        : RealShell(device)
    {
        window.setDriveWindowFactory(AppState::Parameters, [this](QWidget *parent) {
            return new ParameterWindow(link, appState, messages, dialogs, parent);
        });
        window.setDriveWindowFactory(AppState::SystemConfig, [this](QWidget *parent) {
            return new SystemConfigWindow(link, appState, status, messages, parent);
        });
        bundle = new SupportBundleCommands(window, link, messages, dialogs, SupportBundleSources {});
        bundle->setConsent(consent);
    }
    FakeFileDialogs dialogs;
    FakeBundleConsent consent;
    SupportBundleCommands *bundle = nullptr;

    ParameterWindow *form5() const { return window.findChild<ParameterWindow *>(QStringLiteral("Form5")); }
    SystemConfigWindow *form3() const { return window.findChild<SystemConfigWindow *>(QStringLiteral("Form3")); }
    static QPushButton *button(QWidget *w, const char *name) { return w->findChild<QPushButton *>(QLatin1String(name)); }
    using RealShell::button;
    static QMdiSubWindow *frameOf(QWidget *content) { return qobject_cast<QMdiSubWindow *>(content->parentWidget()); }

    bool openSystemConfig()
    {
        button(4)->trigger();
        return QTest::qWaitFor([this] { return form3() && !form3()->loading() && form3()->runningHandlers() == 0; }, 15000);
    }

    // As a user types into a box and presses Enter.
    static void type(QLineEdit *edit, const QString &text)
    {
        QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
        QCoreApplication::sendEvent(edit, &in);
        edit->clear();
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(edit, &press);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QCoreApplication::sendEvent(edit, &enter);
    }
};
} // namespace

class StopAndSessionsOnPtyTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_drive = std::make_unique<SimulatedDrive>();
        QVERIFY2(m_drive->start(), qPrintable(m_drive->errorText()));
        m_drive->setRecording(true);
        m_shell = std::make_unique<ShellOnPty>(m_drive->portPath());
        QString why;
        QVERIFY2(m_shell->openUntilFound(*m_drive, &why), qPrintable(why));
        m_shell->messages.shown.clear();
    }
    void cleanup()
    {
        m_shell.reset();
        m_drive.reset();
    }

    // The pulser's Start gives up at its 9 <- 1 (carried out, never
    // answered); the Stop clicked during those attempts still goes out, the drive's
    // pulser stops and the window offers Start again.
    void stopQueuedBehindAFailingStartReachesTheDrive()
    {
        ShellOnPty &shell = *m_shell;
        QVERIFY(shell.openSystemConfig());
        SystemConfigWindow *window = shell.form3();
        FaultInjector &faults = m_drive->slave().faults();
        faults.enqueue(Fault::drop().times(12).onWrite(9, 1));
        const int mark = int(m_drive->records().size());

        ShellOnPty::button(window, "Command4(0)")->click();
        // Stop while 9 <- 1 goes unanswered (an earlier Stop would end Start at its next write).
        QTRY_VERIFY_WITH_TIMEOUT(distinctRequests(*m_drive, mark).contains(pulserStart.last()), 5000);
        ShellOnPty::button(window, "Command4(1)")->click();
        QTRY_VERIFY_WITH_TIMEOUT(window->runningHandlers() == 0, 20000);

        QCOMPARE(distinctRequests(*m_drive, mark), pulserStart + QList<Request> {pulserStop});
        QVERIFY(!m_drive->model().pulser().running());
        QCOMPARE(m_drive->model().ram(9), quint16(0));
        QVERIFY(!ShellOnPty::button(window, "Command4(0)")->isHidden());
        QVERIFY(ShellOnPty::button(window, "Command4(1)")->isHidden());
        QCOMPARE(shell.messages.textsBesideReceiveFaults(), QStringList {comError});
    }

    // Stop, then X while Start still writes: the close waits for the Stop,
    // which reaches the drive; no pulser warning, the window goes.
    void stopThenCloseStopsThePulserBeforeTheWindowGoes()
    {
        ShellOnPty &shell = *m_shell;
        QVERIFY(shell.openSystemConfig());
        QPointer<SystemConfigWindow> window = shell.form3();
        const int mark = int(m_drive->records().size());

        ShellOnPty::button(window, "Command4(0)")->click();
        QTRY_VERIFY_WITH_TIMEOUT(distinctRequests(*m_drive, mark).size() >= 2, 5000);
        ShellOnPty::button(window, "Command4(1)")->click();
        ShellOnPty::frameOf(window)->close();
        QTRY_VERIFY_WITH_TIMEOUT(!window, 10000);

        const QList<Request> requests = distinctRequests(*m_drive, mark);
        QVERIFY(!requests.isEmpty());
        QCOMPARE(requests.last(), pulserStop);
        QCOMPARE(requests.mid(0, requests.size() - 1), pulserStart.mid(0, requests.size() - 1));
        QVERIFY(!m_drive->model().pulser().running());
        QCOMPARE(shell.messages.textsBesideReceiveFaults(), QStringList());
    }

    // Reset Driver, then Com Config's Close, then Open onto a second drive:
    // nothing of the old session reaches the second drive, the first stored
    // nothing in EEPROM, and one message says where Reset Driver stopped.
    void resetDriverEndsWithItsSessionAcrossAReopenOntoASecondDrive()
    {
        ShellOnPty &shell = *m_shell;
        shell.button(2)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(shell.form5(), 5000);
        m_drive->model().setRam(0, 1500);
        const quint16 storedKp = m_drive->model().eeprom(0);
        const int mark = int(m_drive->records().size());

        SimulatedDrive second;
        QVERIFY2(second.start(), qPrintable(second.errorText()));
        second.setRecording(true);
        second.model().setRam(0, 1234);
        second.model().setRam(31, 4096);

        ShellOnPty::button(shell.form5(), "reset")->click();
        QTRY_VERIFY_WITH_TIMEOUT(distinctRequests(*m_drive, mark).size() >= 8, 10000);
        shell.button(1)->trigger();
        QPushButton *openOrClose = shell.comConfig()->findChild<QPushButton *>(QStringLiteral("openPort"));
        QCOMPARE(openOrClose->text(), QStringLiteral("Close"));
        openOrClose->click();
        QVERIFY(!shell.port->isOpen());

        shell.ports.setDevice(1, second.portPath());
        QString why;
        QVERIFY2(shell.openUntilFound(second, &why), qPrintable(why));
        QTRY_VERIFY_WITH_TIMEOUT(!shell.form5()->isBusy(), 10000);
        QTest::qWait(200); // a stray retry would have gone out by now; judged from the records below

        // The first drive: the defaults up to the close, no EEPROM save.
        const QList<Request> firstWrites = writesOnly(distinctRequests(*m_drive, mark));
        const int framedByFirst = int(firstWrites.size());
        QVERIFY(framedByFirst >= 8 && framedByFirst <= 21);
        QVERIFY(!firstWrites.contains(Request {6, 12, 1}));
        QCOMPARE(m_drive->model().eeprom(0), storedKp);
        // The second drive: only the probes, whole frames, its own values.
        for (const ReplyRecord &reply : second.records())
            QCOMPARE(reply.request.size(), 8);
        for (const Request &r : distinctRequests(second))
            QCOMPARE(r, probe);
        QCOMPARE(second.model().ram(0), quint16(1234));
        QCOMPARE(second.model().ram(31), quint16(4096));

        // One message; the defaults it counts are those the first drive confirmed
        // (the one on the line at the close may have been carried out unconfirmed).
        const QStringList texts = shell.messages.textsBesideReceiveFaults();
        QCOMPARE(texts.size(), 1);
        const QRegularExpression said(QStringLiteral(
            "^The port was closed: Reset Driver stopped after (\\d+) of 21 defaults and nothing was stored in EEPROM\\.$"));
        const QRegularExpressionMatch match = said.match(texts[0]);
        QVERIFY2(match.hasMatch(), qPrintable(texts[0]));
        const int stoppedAfter = match.captured(1).toInt();
        QVERIFY2(stoppedAfter == framedByFirst || stoppedAfter == framedByFirst - 1,
                 qPrintable(QStringLiteral("%1 of %2").arg(stoppedAfter).arg(framedByFirst)));
    }

    // Two Enters in one box while the drive answers slowly: the second,
    // queued behind the first, writes what was typed (3), not the first
    // one's read-back ("2.00").
    void twoEntersInOneBoxOnASlowLine()
    {
        ShellOnPty &shell = *m_shell;
        QVERIFY(shell.openSystemConfig());
        SystemConfigWindow *window = shell.form3();
        m_drive->slave().setAnswerLatencyUs(15000);
        auto *box = window->findChild<QLineEdit *>(QStringLiteral("Text1(9)"));
        const int mark = int(m_drive->records().size());

        ShellOnPty::type(box, QStringLiteral("2"));
        QTRY_VERIFY_WITH_TIMEOUT(!distinctRequests(*m_drive, mark).isEmpty(), 5000); // the first write is on the line
        ShellOnPty::type(box, QStringLiteral("3"));
        QTRY_VERIFY_WITH_TIMEOUT(window->runningHandlers() == 0 && writesOnly(distinctRequests(*m_drive, mark)).size() >= 2, 10000);

        QCOMPARE(writesOnly(distinctRequests(*m_drive, mark)), (QList<Request> {{6, 31, 2048}, {6, 31, 3072}}));
        QCOMPARE(m_drive->model().ram(31), quint16(3072));
        QCOMPARE(box->text(), QStringLiteral("3.00"));
        QCOMPARE(shell.messages.textsBesideReceiveFaults(), QStringList());
    }

    // Exit while the bundle reads the drive: the program waits, writes the
    // bundle whole, then ends; nothing goes out after the bundle's reads.
    void exitDuringTheBundleWritesItThenEnds()
    {
        ShellOnPty &shell = *m_shell;
        QTemporaryDir dir;
        shell.dialogs.answer = dir.filePath(QStringLiteral("exit.zip"));
        const int mark = int(m_drive->records().size());

        shell.window.findChild<QAction *>(QStringLiteral("saveSupportBundle"))->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(distinctRequests(*m_drive, mark).size() >= 3, 5000);
        QVERIFY(!shell.window.close());
        QTRY_VERIFY_WITH_TIMEOUT(!shell.window.isVisible(), 15000);

        QuaZip zip(shell.dialogs.answer);
        QVERIFY(zip.open(QuaZip::mdUnzip));
        const QStringList names = zip.getFileNameList();
        QVERIFY2(names.contains(QStringLiteral("parameters.ktp")) && names.contains(QStringLiteral("fault-history.txt")),
                 qPrintable(names.join(u',')));
        QVERIFY(!shell.port->isOpen());
        for (const Request &r : distinctRequests(*m_drive, mark))
            QCOMPARE(r.function, 3); // the bundle only reads
        const QStringList texts = shell.messages.textsBesideReceiveFaults();
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts[0].startsWith(QStringLiteral("The support bundle was written to %1.").arg(shell.dialogs.answer)),
                 qPrintable(texts[0]));
    }

private:
    std::unique_ptr<SimulatedDrive> m_drive;
    std::unique_ptr<ShellOnPty> m_shell;
};

QTEST_MAIN(StopAndSessionsOnPtyTest)
#include "test_stop_and_sessions_on_pty.moc"
