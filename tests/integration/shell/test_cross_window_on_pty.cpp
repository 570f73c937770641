/*
 * Checks that Current Tuning's hold on the drive keeps the parameter window and the support bundle
 * from reading or writing it between Start's writes, during a gain search, or while test mode
 * lasts. Each test starts a recording simulated drive, opens the real port through the main window
 * until the probe finds it, marks the drive's record count, drives the windows through their
 * buttons, and compares the requests framed after the mark with an expected list. Messages are
 * cleared before each act, so only that act's texts are judged.
 */
#include "../../gui/params/FakeFileDialogs.h"
#include "../../gui/support/FakeBundleConsent.h"
#include "RealShell.h"

#include "params/gui/ParameterWindow.h"
#include "AnsweringQuestions.h"
#include "support/gui/SupportBundleCommands.h"
#include "tuning/StepHistory.h"
#include "tuning/TuningValues.h"
#include "tuning/gui/CurrentLoopWindow.h"
#include "tuning/gui/GainSearchWindow.h"
#include "tuning/gui/TuningWorkbench.h"

#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>

#include <memory>
#include <quazip.h>

// Current Tuning and the parameter window beside it (toolbar button 2), and
// the support bundle, through the real serial port against the simulated
// drive: what the drive was asked is judged from its own record of the
// requests it framed (a retry repeats a request, never adds another).
namespace {
struct Request {
    int function;
    int reg;
    int value;
    bool operator==(const Request &) const = default;
};
// QtTest prints a Request through this overload when a comparison fails; the string is made with
// qstrdup because QtTest frees it with delete[].
char *toString(const Request &r)
{
    return qstrdup(qPrintable(QStringLiteral("f%1 r%2 v%3").arg(r.function).arg(r.reg).arg(r.value)));
}

// Skips records shorter than six bytes and reads byte 1 as the function, bytes 2-3 as the register
// and bytes 4-5 as the value. Only back-to-back repeats collapse, so a retry counts once while the
// same request after a different one counts again.
QList<Request> distinctRequests(const SimulatedDrive &drive, int from)
{
    QList<Request> list;
    for (const ReplyRecord &reply : drive.records().mid(from)) {
        if (reply.request.size() < 6)
            continue;
        // High byte first: bytes 0x07 0xD0 give 2000.
        const auto word = [&](int at) { return quint8(reply.request[at]) << 8 | quint8(reply.request[at + 1]); };
        const Request request {quint8(reply.request[1]), word(2), word(4)};
        if (list.isEmpty() || !(list.last() == request))
            list << request;
    }
    return list;
}

// Start's sequence as these tests expect it: writes to registers 0, 1, 4 and 2, then a read of 200
// words from register 5. That is registers 5 to 204, the capture the test-mode notice names.
const QList<Request> startRequests {{6, 0, 2000}, {6, 1, 300}, {6, 4, 1024}, {6, 2, 1}, {3, 5, 200}};
// The tests append this to refusal prefixes and, with its final full stop chopped off, look for it
// inside the bundle's report.
const QString testModeWord = QStringLiteral(
    "Current Tuning holds the drive in test mode (registers 5-204 read as its step capture until Current Tuning is closed).");

// An archive that cannot be opened yields an empty list.
QStringList zipNames(const QString &path)
{
    QuaZip zip(path);
    return zip.open(QuaZip::mdUnzip) ? zip.getFileNameList() : QStringList();
}

// Toolbar button 3 builds a CurrentLoopWindow and button 2 a ParameterWindow through these
// factories. Both, and the bundle commands, share the shell's dialogs, so a test sets the save
// path once through dialogs.answer.
struct ShellBesideTuning : RealShell {
    explicit ShellBesideTuning(const QString &device)
        : RealShell(device)
    {
        window.setDriveWindowFactory(AppState::CurrentLoop, [this](QWidget *parent) {
            return new CurrentLoopWindow(link, appState, status, messages, tuningValues, parent);
        });
        window.setDriveWindowFactory(AppState::Parameters, [this](QWidget *parent) {
            return new ParameterWindow(link, appState, messages, dialogs, parent);
        });
        bundle = new SupportBundleCommands(window, link, messages, dialogs, SupportBundleSources {});
        bundle->setConsent(consent);
    }
    TuningValues tuningValues;
    FakeFileDialogs dialogs;
    FakeBundleConsent consent;
    SupportBundleCommands *bundle = nullptr;

    // Found by object name, so these return null until the window exists, which is why the tests
    // poll them.
    CurrentLoopWindow *form1() const { return window.findChild<CurrentLoopWindow *>(QStringLiteral("Form1")); }
    ParameterWindow *form5() const { return window.findChild<ParameterWindow *>(QStringLiteral("Form5")); }
    QPushButton *button(QWidget *w, const char *name) const { return w->findChild<QPushButton *>(QLatin1String(name)); }
    using RealShell::button;
    // Empty when the label is missing or hidden, so a comparison with a notice also proves it is
    // shown.
    static QString notice(QWidget *w)
    {
        const auto *label = w->findChild<QLabel *>(QStringLiteral("driveNotice"));
        return label && label->isVisible() ? label->text() : QString();
    }
    // The first two values typed here are the ones the first two writes of startRequests carry.
    void typeGains()
    {
        form1()->findChild<QLineEdit *>(QStringLiteral("Text1(0)"))->setText(QStringLiteral("2000"));
        form1()->findChild<QLineEdit *>(QStringLiteral("Text1(1)"))->setText(QStringLiteral("300"));
        form1()->findChild<QLineEdit *>(QStringLiteral("Text1(2)"))->setText(QStringLiteral("1"));
    }
};
} // namespace

class CrossWindowOnPtyTest : public QObject {
    Q_OBJECT
private slots:
    // Recording is on before the shell opens the port, so the probe's exchanges are in the drive's
    // record too.
    void init()
    {
        m_drive = std::make_unique<SimulatedDrive>();
        QVERIFY2(m_drive->start(), qPrintable(m_drive->errorText()));
        m_drive->setRecording(true);
        m_shell = std::make_unique<ShellBesideTuning>(m_drive->portPath());
        QString why;
        QVERIFY2(m_shell->openUntilFound(*m_drive, &why), qPrintable(why));
        m_shell->messages.shown.clear();
    }
    // The shell goes first, while the drive it talks to still exists.
    void cleanup()
    {
        m_shell.reset();
        m_drive.reset();
    }

    // Write RAM clicked in the parameter window while Start runs waits for
    // it; the drive is then in test mode, so Write RAM is refused with its
    // word: the step ran with the Kp Current Tuning shows.
    void writeRamDuringStartDoesNotLandBetweenItsWrites()
    {
        ShellBesideTuning &shell = *m_shell;
        // Read RAM loads 1234 into the parameter window. Had its Write RAM run after Start,
        // register 0 would be back at 1234 instead of Start's 2000.
        m_drive->model().setRam(0, 1234);
        shell.button(2)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(shell.form5(), 5000);
        shell.button(shell.form5(), "readdata")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!shell.form5()->isBusy(), 10000);
        shell.button(3)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(shell.form1() && !shell.form1()->isBusy(), 5000);
        shell.typeGains();
        shell.messages.shown.clear();
        const int mark = int(m_drive->records().size());

        // The two clicks come back to back, so Write RAM arrives while Start is still busy and its
        // notice is checked at once.
        shell.button(shell.form1(), "Command1")->click();
        shell.button(shell.form5(), "writedata")->click();
        QCOMPARE(ShellBesideTuning::notice(shell.form5()), QStringLiteral("Write RAM waits: Current Tuning (Start) holds the drive."));
        QTRY_VERIFY_WITH_TIMEOUT(!shell.form1()->isBusy() && !shell.form5()->isBusy(), 10000);

        // An exact match means none of Write RAM's writes reached the drive, neither between
        // Start's writes nor after them.
        QCOMPARE(distinctRequests(*m_drive, mark), startRequests);
        QCOMPARE(m_drive->model().ram(0), quint16(2000));
        QCOMPARE(ShellBesideTuning::notice(shell.form5()), QStringLiteral("Write RAM was not started: ") + testModeWord);
        QCOMPARE(shell.messages.textsBesideReceiveFaults(), QStringList());
    }

    // While Current Tuning holds the drive in test mode, Read RAM is refused
    // and the bundle reads neither parameters nor fault history (they would
    // be the capture); once Current Tuning has closed both read the drive.
    void readRamAndTheBundleWhileTestModeHolds()
    {
        ShellBesideTuning &shell = *m_shell;
        // A seeded fault makes the drive's history non-empty, so a missing fault-history.txt shows
        // the bundle did not read it.
        m_drive->model().seedFaultHistory({0x0001});
        shell.button(3)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(shell.form1() && !shell.form1()->isBusy(), 5000);
        shell.typeGains();
        shell.button(shell.form1(), "Command1")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!shell.form1()->isBusy(), 10000);
        QVERIFY(m_drive->model().currentLoop().inTestMode());
        shell.button(2)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(shell.form5(), 5000);
        const int mark = int(m_drive->records().size());

        QPushButton *readRam = shell.button(shell.form5(), "readdata");
        QVERIFY(!readRam->isEnabled());
        QCOMPARE(ShellBesideTuning::notice(shell.form5()), QStringLiteral("Not available: ") + testModeWord);

        QTemporaryDir dir;
        shell.dialogs.answer = dir.filePath(QStringLiteral("test-mode.zip"));
        shell.window.findChild<QAction *>(QStringLiteral("saveSupportBundle"))->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!shell.bundle->isSaving(), 10000);
        // Opening the parameter window and saving the bundle add nothing beyond this single read.
        QCOMPARE(distinctRequests(*m_drive, mark), (QList<Request> {{3, 0, 1}})); // the probe only
        QVERIFY(!zipNames(shell.dialogs.answer).contains(QStringLiteral("fault-history.txt")));
        // chopped(1) drops the notice's full stop; the report has the reason followed by a line
        // break.
        QVERIFY2(shell.messages.texts().last().contains(
                     QStringLiteral("the drive's parameters and fault history: not read, because ") + testModeWord.chopped(1) + QLatin1Char('\n')),
                 qPrintable(shell.messages.texts().last()));

        // Current Tuning closes: 2 <- 0, and the parameter window reads the drive.
        QPointer<CurrentLoopWindow> form1 = shell.form1();
        // Closing the frame ends Current Tuning; the QPointer turns null once the window is
        // destroyed.
        qobject_cast<QMdiSubWindow *>(form1->parentWidget())->close();
        QTRY_VERIFY_WITH_TIMEOUT(!form1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(readRam->isEnabled(), 5000);
        shell.messages.shown.clear();
        readRam->click();
        QTRY_VERIFY_WITH_TIMEOUT(!shell.form5()->isBusy(), 10000);
        QCOMPARE(shell.messages.textsBesideReceiveFaults(), QStringList {QStringLiteral("Read finish successfully!")});
        // Register 0 still holds the Kp that Start wrote, now read back outside test mode.
        QCOMPARE(shell.form5()->paramValue()[0], 2000.0f);
        QVERIFY(!m_drive->model().currentLoop().inTestMode());
    }

    // The bundle saved during "Tune to target…" waits for the whole search:
    // none of its reads comes between a step and its capture read, and it
    // holds no parameters read while the drive was in test mode.
    void bundleDuringASearchWaitsForIt()
    {
        ShellBesideTuning &shell = *m_shell;
        shell.button(3)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(shell.form1() && !shell.form1()->isBusy(), 5000);
        shell.typeGains();
        StepHistory captures;
        AnsweringQuestions questions;
        auto *workbench = TuningWorkbench::attach(
            *shell.form1(), {captures, shell.tuningValues, shell.messages, questions, shell.dialogs});
        QPointer<GainSearchWindow> search = workbench->showSearch();
        // Three tests at most bound the step count checked below.
        search->findChild<QSpinBox *>(QStringLiteral("maxTests"))->setValue(3);
        const int mark = int(m_drive->records().size());
        search->findChild<QPushButton *>(QStringLiteral("runSearch"))->click();
        // Waits for the first step to reach the drive, so the bundle is asked for in the middle of
        // the search.
        QTRY_VERIFY_WITH_TIMEOUT(distinctRequests(*m_drive, mark).contains(Request {6, 2, 1}), 10000);

        QTemporaryDir dir;
        shell.dialogs.answer = dir.filePath(QStringLiteral("search.zip"));
        shell.window.findChild<QAction *>(QStringLiteral("saveSupportBundle"))->trigger();
        // The wait ends only when the search has finished and the bundle is saved; a closed search
        // window ends it too.
        QTRY_VERIFY_WITH_TIMEOUT(search && !search->isRunning() && !shell.bundle->isSaving(), 60000);

        // Every step is followed by its capture read; the bundle's probe comes last.
        const QList<Request> requests = distinctRequests(*m_drive, mark);
        int steps = 0;
        // A retried capture read collapses into one entry, so it still sits right after its step.
        for (int i = 0; i < requests.size(); ++i) {
            if (requests[i] == Request {6, 2, 1}) {
                ++steps;
                QVERIFY2(i + 1 < requests.size() && requests[i + 1] == (Request {3, 5, 200}), qPrintable(QString::number(i)));
            }
        }
        QVERIFY(steps >= 1 && steps <= 3);
        // The bundle's probe after the last capture shows the bundle waited for the whole search.
        QCOMPARE(requests.last(), (Request {3, 0, 1}));
        QVERIFY(!zipNames(shell.dialogs.answer).contains(QStringLiteral("parameters.ktp")));
        QVERIFY2(shell.messages.texts().last().contains(
                     QStringLiteral("the drive's parameters and fault history: not read, because ") + testModeWord.chopped(1)),
                 qPrintable(shell.messages.texts().last()));
    }

private:
    std::unique_ptr<SimulatedDrive> m_drive;
    std::unique_ptr<ShellBesideTuning> m_shell;
};

// Because widgets are included, this main builds a QApplication, which the windows need.
QTEST_MAIN(CrossWindowOnPtyTest)
#include "test_cross_window_on_pty.moc"
