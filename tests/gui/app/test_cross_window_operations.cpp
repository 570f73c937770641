#include "../support/FakeBundleConsent.h"
#include "ProgramWindowsRig.h"

#include "AnsweringQuestions.h"
#include "params/CompareSettings.h"
#include "tuning/gui/GainSearchWindow.h"
#include "tuning/gui/TuningWorkbench.h"
#include "support/gui/SupportBundleCommands.h"
#include "tuning/StepHistory.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>

#include <quazip.h>
#include <quazipfile.h>

namespace {
// A request as the drive saw it: function, register and value (or count).
struct Request {
    int function;
    int reg;
    int value;
    bool operator==(const Request &) const = default;
};

Request decoded(const QByteArray &bytes)
{
    return {quint8(bytes[1]), quint8(bytes[2]) << 8 | quint8(bytes[3]), quint8(bytes[4]) << 8 | quint8(bytes[5])};
}

char *toString(const Request &r)
{
    return qstrdup(qPrintable(QStringLiteral("(%1 %2 %3)").arg(r.function).arg(r.reg).arg(r.value)));
}

// Start with Kp 2000, Ki 300 and 1 A, as the drive receives it.
const QList<Request> startRequests {{6, 0, 2000}, {6, 1, 300}, {6, 4, 1024}, {6, 2, 1}, {3, 5, 200}};

// The files of a zip by name.
QMap<QString, QByteArray> unzip(const QString &path)
{
    QMap<QString, QByteArray> files;
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip))
        return files;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFile file(&zip);
        file.open(QIODevice::ReadOnly);
        files.insert(zip.getCurrentFileName(), file.readAll());
    }
    return files;
}

// Every window of the program and the support bundle's commands, on the
// simulated drive in virtual time: the parameter window opened by toolbar
// button 2 and read from the drive (Kp 1234), then Current Tuning beside it
// with Kp 2000, Ki 300 and 1 A typed into its boxes.
struct CrossRig {
    ProgramWindowsRig program;
    FakeBundleConsent consent;
    StepHistory captures;
    SupportBundleCommands *bundle = nullptr;
    QTemporaryDir dir;
    QPointer<ParameterWindow> form5;
    QPointer<CurrentLoopWindow> form1;

    CrossRig()
    {
        program.start();
        MainWindowRig &r = program.rig;
        SupportBundleSources sources;
        sources.captures = &captures;
        bundle = new SupportBundleCommands(*r.main, *r.link, r.messages, program.fileDialogs, sources);
        bundle->setConsent(consent);
        r.drive->model().setRam(0, 1234);
        form5 = program.open<ParameterWindow>(2, QStringLiteral("Form5"));
        click(form5, "readdata");
        program.run(3000);
        form1 = program.open<CurrentLoopWindow>(3, QStringLiteral("Form1"));
        box(0)->setText(QStringLiteral("2000"));
        box(1)->setText(QStringLiteral("300"));
        box(2)->setText(QStringLiteral("1"));
        r.messages.shown.clear();
        mark = r.port->requests.size();
    }
    ~CrossRig() { program.stop(); }

    QLineEdit *box(int index) const { return form1->findChild<QLineEdit *>(QStringLiteral("Text1(%1)").arg(index)); }
    static void click(QWidget *window, const char *name)
    {
        window->findChild<QPushButton *>(QLatin1String(name))->click();
    }
    void start() { click(form1, "Command1"); }
    void saveBundle()
    {
        program.fileDialogs.answer = dir.filePath(QStringLiteral("bundle.zip"));
        program.rig.command(QStringLiteral("saveSupportBundle"))->trigger();
    }
    // Lets virtual time run until `count` requests have gone out since the mark.
    bool runUntilRequests(int count)
    {
        for (int ms = 0; ms < 20000 && sent().size() < count; ++ms)
            program.rig.clock.advance(1);
        return sent().size() >= count;
    }
    QList<Request> sent() const
    {
        QList<Request> requests;
        const QList<QByteArray> &all = program.rig.port->requests;
        for (qsizetype i = mark; i < all.size(); ++i)
            requests << decoded(all[i]);
        return requests;
    }
    static QString notice(QWidget *window)
    {
        const auto *label = window->findChild<QLabel *>(QStringLiteral("driveNotice"));
        return label && label->isVisible() ? label->text() : QString();
    }
    quint16 ram(int reg) const { return program.rig.drive->model().ram(reg); }

    // "Tune to target…" with at most three step tests.
    GainSearchWindow *runSearch()
    {
        auto *workbench = TuningWorkbench::attach(*form1, {captures, program.tuningValues, program.rig.messages, questions,
                                                          program.fileDialogs});
        GainSearchWindow *search = workbench->showSearch();
        search->findChild<QSpinBox *>(QStringLiteral("maxTests"))->setValue(3);
        search->findChild<QPushButton *>(QStringLiteral("runSearch"))->click();
        return search;
    }
    AnsweringQuestions questions;

    qsizetype mark = 0;
};

// What a parameter command sends on its own, beside an idle Current Tuning.
QList<Request> alone(const char *command)
{
    CrossRig rig;
    CrossRig::click(rig.form5, command);
    rig.program.run(5000);
    return rig.sent();
}

const QString testModeWord = QStringLiteral(
    "Current Tuning holds the drive in test mode (registers 5-204 read as its step capture until Current Tuning is closed).");

const char *const parameterCommands[] = {"readdata", "writedata", "EEProm", "reset"};

QString captionOf(const char *command)
{
    const QMap<QString, QString> captions {{QStringLiteral("readdata"), QStringLiteral("Read RAM")},
                                           {QStringLiteral("writedata"), QStringLiteral("Write RAM")},
                                           {QStringLiteral("EEProm"), QStringLiteral("Write EEprom")},
                                           {QStringLiteral("reset"), QStringLiteral("Reset Driver")}};
    return captions.value(QLatin1String(command));
}
} // namespace

// Operations of two windows (the parameter window beside Current Tuning,
// opened by toolbar button 2) and of the support bundle hold the drive for
// their whole length: one that comes while another runs waits, or is refused
// with a word where the drive is in test mode; their requests never interleave.
class CrossWindowOperationsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settings.filePath(QStringLiteral("settings")));
        CompareSettings::setCheckAfterWriteRam(false);
    }

    // A parameter command clicked at each request of Start waits for it; the
    // drive is in test mode then, so it is refused with a word and sends nothing.
    void parameterCommandDuringStartWaitsThenIsRefusedInTestMode()
    {
        for (const char *command : parameterCommands) {
            for (int at = 0; at < startRequests.size(); ++at) {
                const QString cell = QStringLiteral("%1 at Start's request %2").arg(QLatin1String(command)).arg(at);
                CrossRig rig;
                rig.start();
                QVERIFY(rig.runUntilRequests(at));
                CrossRig::click(rig.form5, command);
                // Once 2 <- 1 has gone out the command is refused at once.
                const QString expected = at < 4 ? QStringLiteral("%1 waits: Current Tuning (Start) holds the drive.").arg(captionOf(command))
                                                : QStringLiteral("Not available: ") + testModeWord;
                QVERIFY2(CrossRig::notice(rig.form5) == expected,
                         qPrintable(cell + QStringLiteral(": ") + CrossRig::notice(rig.form5)));
                rig.program.run(3000);
                QVERIFY2(rig.sent() == startRequests, qPrintable(cell));
                QCOMPARE(rig.ram(0), quint16(2000));
                const QString refused = at < 4 ? QStringLiteral("%1 was not started: ").arg(captionOf(command)) + testModeWord
                                               : QStringLiteral("Not available: ") + testModeWord;
                QVERIFY2(CrossRig::notice(rig.form5) == refused,
                         qPrintable(cell + QStringLiteral(": ") + CrossRig::notice(rig.form5)));
                QVERIFY(!rig.form5->findChild<QPushButton *>(QLatin1String(command))->isEnabled());
                QVERIFY2(rig.program.rig.messages.texts().isEmpty(), qPrintable(cell));
                // Current Tuning shows the gains the step ran with.
                QCOMPARE(rig.box(0)->text(), QStringLiteral("2000"));
                // Once Current Tuning has closed (2 <- 0 confirmed), the command runs.
                rig.program.close(rig.form1);
                QVERIFY(rig.form5->findChild<QPushButton *>(QLatin1String(command))->isEnabled());
                QVERIFY(CrossRig::notice(rig.form5).isEmpty());
            }
        }
    }

    // Start clicked at each request of a parameter command waits for it and
    // then runs whole: the step runs with the gains Current Tuning shows.
    void startDuringParameterCommandWaitsForIt()
    {
        for (const char *command : parameterCommands) {
            const QList<Request> before = alone(command);
            QVERIFY(!before.isEmpty());
            for (int at = 0; at < before.size(); ++at) {
                const QString cell = QStringLiteral("Start at %1's request %2").arg(QLatin1String(command)).arg(at);
                CrossRig rig;
                CrossRig::click(rig.form5, command);
                QVERIFY(rig.runUntilRequests(at));
                rig.start();
                QVERIFY2(CrossRig::notice(rig.form1) == QStringLiteral("Start waits: Parameters Configuration (%1) holds the drive.").arg(captionOf(command)),
                         qPrintable(cell + QStringLiteral(": ") + CrossRig::notice(rig.form1)));
                rig.program.run(5000);
                QVERIFY2(rig.sent() == before + startRequests, qPrintable(cell));
                QCOMPARE(rig.ram(0), quint16(2000));
                QVERIFY(CrossRig::notice(rig.form1).isEmpty());
            }
        }
    }

    // Saved at each request of Start, the bundle waits for it; the drive is
    // then in test mode, so the bundle reads neither parameters nor fault
    // history and says why, instead of listing the capture as faults.
    void bundleDuringStartWaitsAndReadsNothingOfTheCapture()
    {
        for (int at = 0; at < startRequests.size(); ++at) {
            CrossRig rig;
            rig.start();
            QVERIFY(rig.runUntilRequests(at));
            rig.saveBundle();
            QVERIFY(rig.bundle->isCollecting());
            rig.program.run(5000);
            QVERIFY(!rig.bundle->isSaving());
            // Start whole, then only the bundle's probe of register 0.
            const QList<Request> probe {{3, 0, 1}};
            QCOMPARE(rig.sent(), startRequests + probe);
            const QMap<QString, QByteArray> files = unzip(rig.dir.filePath(QStringLiteral("bundle.zip")));
            QVERIFY(!files.contains(QStringLiteral("fault-history.txt")));
            const QString readme = QString::fromUtf8(files.value(QStringLiteral("README.txt")));
            QVERIFY2(readme.contains(QStringLiteral("the drive's parameters and fault history: not read, because Current "
                                                    "Tuning holds the drive in test mode")),
                     qPrintable(readme));
            // The grid's parameters, marked as not read from the drive.
            QVERIFY(readme.contains(QStringLiteral("not read from the drive")));
        }
    }

    // Start clicked at each request of the bundle's reads waits for them.
    void startDuringTheBundleWaitsForIt()
    {
        const int bundleRequests = 1 + 21 + 1; // the probe, the parameters, the fault history
        for (int at = 0; at < bundleRequests; ++at) {
            CrossRig rig;
            rig.saveBundle();
            QVERIFY(rig.runUntilRequests(at));
            rig.start();
            QVERIFY2(CrossRig::notice(rig.form1).startsWith(QStringLiteral("Start waits: the support bundle holds the drive.")),
                     qPrintable(CrossRig::notice(rig.form1)));
            rig.program.run(5000);
            const QList<Request> sent = rig.sent();
            QCOMPARE(sent.size(), bundleRequests + startRequests.size());
            QCOMPARE(sent.mid(bundleRequests), startRequests);
            for (const Request &request : sent.mid(0, bundleRequests))
                QCOMPARE(request.function, 3);
            // The bundle holds the parameters read before the step: Kp 1234.
            const QMap<QString, QByteArray> files = unzip(rig.dir.filePath(QStringLiteral("bundle.zip")));
            QVERIFY(files.value(QStringLiteral("parameters.ktp")).contains("1234"));
        }
    }

    // Saved at requests of "Tune to target…", the bundle waits for the whole
    // search: none of its reads comes between a step and its capture read,
    // and the parameters it holds are the grid's, not a candidate's Kp.
    void bundleDuringASearchWaitsForIt()
    {
        QList<Request> search;
        {
            CrossRig rig;
            QPointer<GainSearchWindow> window = rig.runSearch();
            rig.program.run(20000);
            QVERIFY(window && !window->isRunning());
            search = rig.sent();
        }
        QVERIFY(search.size() > 10);
        const QList<Request> probe {{3, 0, 1}};
        for (int at : {1, 4, int(search.size()) / 2, int(search.size()) - 1}) {
            CrossRig rig;
            rig.runSearch();
            QVERIFY(rig.runUntilRequests(at));
            rig.saveBundle();
            rig.program.run(20000);
            QVERIFY(!rig.bundle->isSaving());
            QCOMPARE(rig.sent(), search + probe);
            const QMap<QString, QByteArray> files = unzip(rig.dir.filePath(QStringLiteral("bundle.zip")));
            const QString readme = QString::fromUtf8(files.value(QStringLiteral("README.txt")));
            QVERIFY2(readme.contains(QStringLiteral("as the parameter window's grid showed them (not read from the drive)")),
                     qPrintable(readme));
            QVERIFY(files.value(QStringLiteral("parameters.ktp")).contains("1234"));
        }
    }

private:
    QTemporaryDir m_settings;
};

QTEST_MAIN(CrossWindowOperationsTest)
#include "test_cross_window_operations.moc"
