/*
 * Tests saving and opening support bundles through the main window's commands on a simulated drive
 * in virtual time. BundleRig puts a ParameterWindow factory, fake file dialogs, a fake consent and
 * SupportBundleCommands on top of MainWindowRig; save() triggers the menu command and steps the
 * clock until saving ends. Saved zips are read back with QuaZip through unzip(). Bundles to open
 * are made either by SupportBundleWriter or byte by byte with handMadeZip, so the open path meets
 * both proper and malformed archives.
 */
#include "../params/FakeFileDialogs.h"
#include "FakeBundleConsent.h"
#include "HandMadeZip.h"
#include "LineRecord.h"
#include "MainWindowRig.h"

#include "params/gui/ParameterCompareView.h"
#include "params/gui/ParameterWindow.h"
#include "support/SupportBundleWriter.h"
#include "support/gui/BundleSummaryWindow.h"
#include "support/gui/SupportBundleCommands.h"
#include "tuning/StepHistory.h"

#include <QBuffer>
#include <QImage>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <csignal>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

namespace {
// The files of a zip by name, read with the zip library itself.
QMap<QString, QByteArray> unzip(const QString &path)
{
    QMap<QString, QByteArray> files;
    QuaZip zip(path);
    // A path that does not open as a zip gives an empty map, so every later lookup finds nothing.
    if (!zip.open(QuaZip::mdUnzip))
        return files;
    // goToNextFile returns false once no entry is left, which ends the loop; two entries with one
    // name leave only the last one read.
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFile file(&zip);
        file.open(QIODevice::ReadOnly);
        files.insert(zip.getCurrentFileName(), file.readAll());
    }
    return files;
}

// Builds a well-formed zip in memory through a QBuffer, for archives that are proper zips but
// whose content is not a bundle.
QByteArray zipOf(const QList<std::pair<QString, QByteArray>> &files)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QuaZip zip(&buffer);
    zip.open(QuaZip::mdCreate);
    for (const auto &[name, content] : files) {
        QuaZipFile file(&zip);
        file.open(QIODevice::WriteOnly, QuaZipNewInfo(name));
        file.write(content);
        file.close();
    }
    zip.close();
    return bytes;
}

ParameterFileContent parametersIn(const QByteArray &ktp)
{
    // QBuffer needs a non-const QByteArray, hence the copy. A file that does not parse yields
    // empty content, which then fails the caller's comparisons.
    QByteArray bytes = ktp;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const ParameterFile::ReadResult result = ParameterFile::parse(buffer);
    return result.content.value_or(ParameterFileContent {});
}

// The main window with the parameter window and the bundle's commands, on
// the simulated drive in virtual time.
struct BundleRig : MainWindowRig {
    FakeFileDialogs dialogs;
    FakeBundleConsent consent;
    StepHistory captures;
    SupportBundleCommands *commands = nullptr;
    QTemporaryDir dir;

    BundleRig() : MainWindowRig(QStringLiteral("/dev/ttyUSB0"))
    {
        build();
        // Registered before anything opens the parameter window, so that window is built with the
        // fake dialogs and is found later by its object name Form5.
        main->setDriveWindowFactory(AppState::Parameters, [this](QWidget *parent) {
            return new ParameterWindow(*link, appState, messages, dialogs, parent);
        });
        SupportBundleSources sources;
        // Written into versions.txt, which is checked to start with "Tunevo 0.1".
        sources.programVersion = QStringLiteral("0.1");
        // Passed as a pointer, so captures added after construction still reach the bundle, as the
        // first test does.
        sources.captures = &captures;
        commands = new SupportBundleCommands(*main, *link, messages, dialogs, sources);
        commands->setConsent(consent);
    }

    // Saves a bundle through the Option menu as the user does; its path.
    QString save(const QString &name)
    {
        // The fake save dialog returns this path. The write then runs while the clock moves, so
        // the virtual clock is stepped one millisecond at a time, for at most 120000 ms, until
        // isSaving() turns false.
        dialogs.answer = dir.filePath(name);
        command(QStringLiteral("saveSupportBundle"))->trigger();
        for (int ms = 0; ms < 120000 && commands->isSaving(); ++ms)
            clock.advance(1);
        // A name without the suffix is returned with ".zip" added: "bundle" gives
        // ".../bundle.zip", while "lean.zip" stays as given.
        return dialogs.answer.endsWith(QStringLiteral(".zip")) ? dialogs.answer : dialogs.answer + QStringLiteral(".zip");
    }

    QStringList filesInDir() const
    {
        // Hidden entries are listed too, so a hidden leftover also shows up in the comparisons.
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    ParameterWindow *parameterWindow() const { return main->findChild<ParameterWindow *>(QStringLiteral("Form5")); }
};
} // namespace

// "Save support bundle…" writes one .zip with everything a service engineer
// asks for; opening it again shows what it holds and fills the parameter grid.
class SupportBundleTest : public QObject {
    Q_OBJECT
private slots:
    void bundleOfADriveWithAFaultHistory()
    {
        BundleRig rig;
        DriveModel &model = rig.drive->model();
        // Two fault records; 0x0018 is shown below as two faults, PhaseErr and Stall.
        model.seedFaultHistory({0x0001, 0x0018});
        model.setRam(0, 1234);
        // Register 31's 1536 reaches parameters.ktp as parameter 2 with the value 1.5.
        model.setRam(31, 1536); // 1.5 A
        // 200 samples, the first 0 and the rest at the test current 1. The response never passes
        // that current, so the reported overshoot is 0 %, and the CSV's first row holds sample 1
        // at current 0.
        QVector<float> response(200, 1.0f);
        response[0] = 0;
        rig.captures.add(StepRun::of(response, 900, 150, 1.0f, QStringLiteral("Start")));
        rig.showAndOpenPort();
        // Drops the probe Com Config sent on opening, so the count below holds only the bundle's
        // requests.
        rig.port->requests.clear();

        const QString path = rig.save(QStringLiteral("bundle"));
        QCOMPARE(rig.messages.texts().last(), QStringLiteral("The support bundle was written to %1.").arg(path));
        QCOMPARE(rig.messages.shown.last().title, QStringLiteral("Support bundle"));
        // Reads only: nothing was written to the drive.
        QCOMPARE(rig.port->requests.size(), 23); // the probe, 21 parameters, the fault history
        for (const QByteArray &request : std::as_const(rig.port->requests))
            QCOMPARE(quint8(request[1]), quint8(3));

        const QMap<QString, QByteArray> files = unzip(path);
        // QMap keeps its keys sorted, so the list is in name order, not in the order the files
        // were written.
        QCOMPARE(files.keys(), (QStringList {QStringLiteral("README.txt"), QStringLiteral("capture-1.csv"),
                                             QStringLiteral("captures.txt"), QStringLiteral("fault-history.txt"),
                                             QStringLiteral("link-health.txt"), QStringLiteral("parameters.ktp"),
                                             QStringLiteral("port.txt"), QStringLiteral("recent-frames.txt"),
                                             QStringLiteral("screenshot.png"), QStringLiteral("versions.txt")}));
        // The defaults, but for the two values set in RAM above.
        ParameterValues expected = parameterDefaults();
        expected[0] = 1234;
        expected[2] = 1.5f;
        const ParameterFileContent parameters = parametersIn(files.value(QStringLiteral("parameters.ktp")));
        QCOMPARE(parameters.names, parameterNames());
        QCOMPARE(parameters.values, expected);

        const QString history = QString::fromUtf8(files.value(QStringLiteral("fault-history.txt")));
        // Record n is shown with register 16 + n. Record 2 was never seeded, so it holds 0x0000
        // and is written as none.
        QVERIFY2(history.contains(QStringLiteral("record 0 (register 16, 0x0001): OverCurrent\n")), qPrintable(history));
        QVERIFY(history.contains(QStringLiteral("record 1 (register 17, 0x0018): PhaseErr, Stall\n")));
        QVERIFY(history.contains(QStringLiteral("record 2 (register 18, 0x0000): none\n")));

        const QString captures = QString::fromUtf8(files.value(QStringLiteral("captures.txt")));
        QVERIFY2(captures.contains(QStringLiteral("  Kp 900, Ki 150, test current 1 A, 200 samples\n")), qPrintable(captures));
        // The capture's time ends in Z, a UTC time, and is followed by the capture's label in
        // parentheses.
        QVERIFY(QRegularExpression(QStringLiteral("\ncapture 1, taken [0-9T:-]+Z \\(Start\\)\n")).match(captures).hasMatch());
        QVERIFY(captures.contains(QStringLiteral("  overshoot: 0 %\n")));
        QVERIFY(files.value(QStringLiteral("capture-1.csv")).startsWith("sample,time index,current (A),test current (A),Kp,Ki\r\n1,0,0,1,900,150\r\n"));

        const QString readme = QString::fromUtf8(files.value(QStringLiteral("README.txt")));
        QVERIFY(readme.startsWith(QStringLiteral("Tunevo support bundle\n")));
        // The README lists each other file on a line of its own, indented by two blanks and
        // followed by a blank.
        for (const QString &name : files.keys()) {
            if (name != QStringLiteral("README.txt"))
                QVERIFY2(readme.contains(QStringLiteral("  ") + name + QLatin1Char(' ')), qPrintable(name));
        }
        // This heading appears only when something is missing, as in the silent-drive test below.
        QVERIFY(!readme.contains(QStringLiteral("Could not be had")));
        QVERIFY(QString::fromUtf8(files.value(QStringLiteral("port.txt"))).startsWith(QStringLiteral("Port /dev/ttyUSB0, open")));
        QVERIFY(QString::fromUtf8(files.value(QStringLiteral("versions.txt"))).startsWith(QStringLiteral("Tunevo 0.1\nQt 6.")));
        QVERIFY(!QImage::fromData(files.value(QStringLiteral("screenshot.png")), "PNG").isNull());

        // The link's figures and recent frames hold the bundle's own reads.
        const QString health = QString::fromUtf8(files.value(QStringLiteral("link-health.txt")));
        // 24 exchanges: the bundle's 23 plus the probe sent when the port was opened. Clearing the
        // request list did not reset the link's figures.
        QVERIFY2(health.contains(QStringLiteral("Exchanges: 24; attempts: 24; retries: 0 (0.0 % of the exchanges); give-ups: 0")),
                 qPrintable(health));
        const LineRecord frames = LineRecord::fromTraceFile(files.value(QStringLiteral("recent-frames.txt")));
        QCOMPARE(frames.requests(), 24); // the probe of Com Config, the bundle's probe, 21 parameters, the history
        QVERIFY(frames.succeeded(3, 16));

        // The save dialog was given the suffix, so it asked before replacing;
        // the user saw every file with its size and what in them is private.
        QCOMPARE(rig.dialogs.suffixes.last(), QStringLiteral("zip"));
        const QString holds = rig.consent.shown.last();
        // The consent text lists the files with their sizes in bytes; each size must equal the
        // size in the written zip.
        QVERIFY2(holds.startsWith(QStringLiteral("The support bundle will hold:\n  README.txt (")), qPrintable(holds));
        for (const QString &name : files.keys()) {
            if (name != QStringLiteral("README.txt"))
                QVERIFY2(holds.contains(QStringLiteral("\n  %1 (%2 bytes)").arg(name).arg(files.value(name).size())), qPrintable(name));
        }
        // Only the files with private content are named at the end, each with what it shows.
        QVERIFY2(holds.endsWith(QStringLiteral("Whoever receives it sees the port's adapter with its serial number (port.txt), "
                                               "the recent requests and replies on the line (recent-frames.txt), "
                                               "a picture of the whole program window (screenshot.png).")),
                 qPrintable(holds));
        // The consent was told a screenshot exists, so it could offer to leave it out.
        QVERIFY(rig.consent.offeredScreenshot);
    }

    void theUserLeavesTheScreenshotAndTheFramesOutOrCancels()
    {
        BundleRig rig;
        rig.showAndOpenPort();
        // A false first field cancels, as below. Here it is true, and the other two are false: the
        // screenshot and the recent frames are left out, while port.txt stays.
        rig.consent.answer = {true, false, false};
        const QString path = rig.save(QStringLiteral("lean.zip"));
        const QMap<QString, QByteArray> files = unzip(path);
        QVERIFY(!files.contains(QStringLiteral("screenshot.png")));
        QVERIFY(!files.contains(QStringLiteral("recent-frames.txt")));
        QVERIFY(files.contains(QStringLiteral("port.txt")));
        const QString readme = QString::fromUtf8(files.value(QStringLiteral("README.txt")));
        // Files the user left out are named in the README and are missing from its file list.
        QVERIFY2(readme.contains(QStringLiteral("\nLeft out by the user: screenshot.png, recent-frames.txt\n")), qPrintable(readme));
        QVERIFY(!readme.contains(QStringLiteral("  recent-frames.txt ")));

        // Cancel writes nothing, not even a temporary file.
        const QStringList before = rig.filesInDir();
        const int shown = rig.messages.texts().size();
        rig.consent.answer = {false, true, true};
        rig.save(QStringLiteral("cancelled.zip"));
        QCOMPARE(rig.filesInDir(), before);
        // A cancel shows no message and leaves the command enabled for another try.
        QCOMPARE(rig.messages.texts().size(), shown);
        QVERIFY(rig.command(QStringLiteral("saveSupportBundle"))->isEnabled());
    }

    // A write the file system refuses names the system's reason, and the
    // bundle saved before stays as it was.
    void aFailedWriteShowsTheSystemsReason()
    {
        BundleRig rig;
        rig.main->show();
        const QString path = rig.dir.filePath(QStringLiteral("old.zip"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the bundle of yesterday");
        old.close();

        // A file size limit makes every write past 4 KiB fail with EFBIG.
        rlimit saved {};
        // The current limits are kept so they can be restored right after the save.
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Past the limit the kernel sends SIGXFSZ, whose default action ends the process. With the
        // signal ignored, the write fails with EFBIG instead, whose system text is "File too
        // large".
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // 4096 bytes is less than the bundle needs, so writing it fails partway; the old file's
        // bytes are not touched.
        small.rlim_cur = 4096;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        rig.save(QStringLiteral("old.zip"));
        // Restored before any assertion, so a failing check cannot leave the limit on the rest of
        // the run.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        QCOMPARE(rig.messages.texts().last(),
                 QStringLiteral("The support bundle could not be written to %1: File too large").arg(path));
        QCOMPARE(rig.messages.shown.last().title, QStringLiteral("Support bundle"));
        QFile kept(path);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("the bundle of yesterday"));
        // Only old.zip remains: the failed write left no partial file beside it and did not
        // replace it.
        QCOMPARE(rig.filesInDir(), QStringList {QStringLiteral("old.zip")});
    }

    void aDriveThatDoesNotAnswerStillGivesABundle()
    {
        BundleRig rig;
        rig.showAndOpenPort();
        // The parameter window shows a set opened from a file.
        rig.main->showDriveWindow(AppState::Parameters);
        // A grid value unlike the default, so a parameters.ktp holding it can only come from the
        // grid.
        ParameterValues grid = parameterDefaults();
        grid[5] = 77;
        QVERIFY(rig.parameterWindow()->showParameters({parameterNames(), grid}));
        // Every request from now on goes unanswered, so the bundle's probe fails.
        rig.drive->slave().faults().setPersistent(Fault::drop());
        rig.port->requests.clear();

        const QString path = rig.save(QStringLiteral("silent.zip"));
        // After the failed probe no parameter or history read is sent.
        QCOMPARE(rig.port->requests.size(), 1); // the probe alone
        QVERIFY2(rig.messages.texts().last().contains(QStringLiteral(
                     "\n\nNot in it:\n- the drive's parameters and fault history: no drive answered on /dev/ttyUSB0\n")),
                 qPrintable(rig.messages.texts().last()));

        const QMap<QString, QByteArray> files = unzip(path);
        QVERIFY(files.contains(QStringLiteral("parameters.ktp")));
        // No fault history without a drive, and no captures.txt because no step response was
        // captured in this run.
        QVERIFY(!files.contains(QStringLiteral("fault-history.txt")));
        QVERIFY(!files.contains(QStringLiteral("captures.txt")));
        QCOMPARE(parametersIn(files.value(QStringLiteral("parameters.ktp"))).values, grid);
        const QString readme = QString::fromUtf8(files.value(QStringLiteral("README.txt")));
        QVERIFY2(readme.contains(QStringLiteral("as the parameter window's grid showed them (not read from the drive)")), qPrintable(readme));
        QVERIFY(readme.contains(QStringLiteral("Could not be had:\n  - the drive's parameters and fault history: no drive answered on /dev/ttyUSB0\n"
                                               "  - step responses: none was captured in this run\n")));
        // The unanswered probe is counted in the link figures as a failed attempt with no reply.
        QVERIFY(QString::fromUtf8(files.value(QStringLiteral("link-health.txt"))).contains(QStringLiteral("Failed attempts: no reply 1")));
    }

    void openingABundleFillsTheGridAndWritesNothing()
    {
        BundleRig rig;
        rig.main->show();
        SupportBundleContent content;
        // Builds a bundle straight through the writer, with no drive involved; an empty string
        // from write means it succeeded.
        content.programName = QStringLiteral("Tunevo");
        content.programVersion = QStringLiteral("0.1");
        ParameterValues values = parameterDefaults();
        values[0] = 2500;
        values[19] = 0.75f;
        QStringList names = parameterNames();
        // A renamed first parameter shows that the grid's names come from the bundle, not from the
        // program's own list.
        names[0] = QStringLiteral("Kp of the bench drive");
        content.parameters = ParameterFileContent {names, values};
        content.parametersSource = QStringLiteral("read from the drive when the bundle was written");
        content.faultHistory = FaultHistory({0x0010});
        content.linkFigures = QStringList {QStringLiteral("Exchanges: 42")};
        const QString path = rig.dir.filePath(QStringLiteral("from-the-field.zip"));
        QCOMPARE(SupportBundleWriter::write(path, content), QString());

        rig.dialogs.answer = path;
        rig.command(QStringLiteral("openSupportBundle"))->trigger();
        QCOMPARE(rig.dialogs.filters.last(), QStringLiteral("Tunevo bundle (*.zip)"));
        ParameterWindow *window = rig.parameterWindow();
        QVERIFY(window);
        QVERIFY(window->dataLoaded());
        QCOMPARE(window->paramValue(), values);
        QCOMPARE(window->paramName(), names);
        // Opening only fills the grid: nothing was written to the port.
        QVERIFY(rig.port->written.isEmpty());

        auto *summary = rig.main->findChild<BundleSummaryWindow *>(QStringLiteral("bundleSummary"));
        QVERIFY(summary);
        const QString text = summary->text();
        QVERIFY(text.startsWith(QStringLiteral("Tunevo support bundle\n")));
        // Fault word 0x0010 in record 0 is shown as Stall, with register 16.
        QVERIFY2(text.contains(QStringLiteral("record 0 (register 16, 0x0010): Stall")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Exchanges: 42")));
        QVERIFY(text.contains(QStringLiteral("parameters.ktp (")));
    }

    void aBundleOpenedBesideTheParametersOnTheDrive()
    {
        BundleRig rig;
        rig.showAndOpenPort();
        rig.main->showDriveWindow(AppState::Parameters);
        ParameterWindow *window = rig.parameterWindow();
        // The grid shows the defaults, which the simulated drive also holds, so the comparison
        // finds 0 of 21 differ.
        QVERIFY(window->showParameters({parameterNames(), parameterDefaults()}));
        window->compareWithDrive();
        for (int ms = 0; ms < 10000 && window->isBusy(); ++ms)
            rig.clock.advance(1);
        auto *view = window->findChild<ParameterCompareView *>();
        QVERIFY(view);
        QCOMPARE(view->windowTitle(), QStringLiteral("Compare with drive: 0 of 21 differ"));

        SupportBundleContent content;
        ParameterValues values = parameterDefaults();
        values[0] = 2500;
        // Two values unlike the drive's, which the open comparison counts once the bundle fills
        // the grid.
        values[11] = 3000;
        content.parameters = ParameterFileContent {parameterNames(), values};
        const QString path = rig.dir.filePath(QStringLiteral("colleague.zip"));
        QCOMPARE(SupportBundleWriter::write(path, content), QString());
        rig.dialogs.answer = path;
        rig.port->requests.clear();
        // Register 0 before opening, to show later that the bundle's 2500 never reached the drive.
        const quint16 kpOnTheDrive = rig.drive->model().ram(0);

        // While Read RAM runs the grid stays as it is, and the user is told.
        window->readRam();
        QVERIFY(window->isBusy());
        // While Read RAM runs, the open command leaves the grid alone and says so; the bundle is
        // not applied later by itself.
        rig.command(QStringLiteral("openSupportBundle"))->trigger();
        QCOMPARE(rig.messages.texts().last(),
                 QStringLiteral("The parameter window is busy, so its grid was left as it was. "
                                "Open the bundle again when its command has ended."));
        for (int ms = 0; ms < 10000 && window->isBusy(); ++ms)
            rig.clock.advance(1);
        // Read RAM brought back the drive's values, the defaults, so the grid is as it was.
        QCOMPARE(window->paramValue(), parameterDefaults());

        // Once it has ended the bundle's values fill the grid, and the open
        // comparison stands against them; nothing went to the drive but reads.
        rig.command(QStringLiteral("openSupportBundle"))->trigger();
        QCOMPARE(window->paramValue(), values);
        QCOMPARE(view->windowTitle(), QStringLiteral("Compare with drive: 2 of 21 differ"));
        // All 21 requests are Read RAM's; opening the bundle sent none.
        QCOMPARE(rig.port->requests.size(), 21); // Read RAM's
        for (const QByteArray &request : std::as_const(rig.port->requests))
            QCOMPARE(quint8(request[1]), quint8(3));
        QCOMPARE(rig.drive->model().ram(0), kpOnTheDrive);
    }

    void filesThatAreNotBundles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");

        QTest::newRow("text") << QByteArray("Current Loop Proportional Gain= 1000 \r\n") << QStringLiteral("it is not a zip file");
        QTest::newRow("empty") << QByteArray() << QStringLiteral("it is not a zip file");
        // A proper zip holding a file no bundle has is refused by that file's name.
        QTest::newRow("another zip") << zipOf({{QStringLiteral("photo.txt"), "x"}})
                                     << QStringLiteral("it holds \"photo.txt\", which is not a file of a support bundle");
        // A README.txt whose text is not a Tunevo bundle's is refused for the README.
        QTest::newRow("another README") << zipOf({{QStringLiteral("README.txt"), "Holiday photos"}})
                                        << QStringLiteral("it holds no Tunevo README.txt");
    }
    void filesThatAreNotBundles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        BundleRig rig;
        rig.main->show();
        const QString path = rig.dir.filePath(QStringLiteral("odd.zip"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        rig.dialogs.answer = path;
        rig.command(QStringLiteral("openSupportBundle"))->trigger();
        QCOMPARE(rig.messages.texts().last(), QStringLiteral("%1 is not a Tunevo support bundle: %2").arg(path, reason));
        // No parameter window or summary opens for a refused file.
        QVERIFY(!rig.parameterWindow());
        QVERIFY(!rig.main->findChild<BundleSummaryWindow *>(QStringLiteral("bundleSummary")));
    }

    // Zips made to harm whoever opens them are refused from their directory,
    // before any file in them is read: nothing is unpacked, the grid keeps
    // what it shows, the drive hears nothing.
    void hostileZipsAreRefusedBeforeAnythingIsRead_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");

        // A README that passes the content check, so each row below is refused for its one defect
        // alone.
        const QByteArray readme = "Tunevo support bundle\n";
        const QByteArray ktp = ParameterFile::format({parameterNames(), parameterDefaults()});
        QList<HandMadeZipEntry> many;
        // 100,000 empty entries; the count in the directory alone is checked against the limit of
        // 300.
        for (int i = 0; i < 100000; ++i)
            many.append({QStringLiteral("e%1").arg(i), {}});
        QTest::newRow("100,000 entries") << handMadeZip(many)
                                         << QStringLiteral("it holds 100000 files, more than any support bundle (at most 300)");
        // Four bytes of data with a declared size of 10000000000; handMadeZip writes that size in
        // the 64-bit extra field, and the refusal quotes it.
        QTest::newRow("a 10 GB entry") << handMadeZip({{QStringLiteral("README.txt"), readme},
                                                       {QStringLiteral("screenshot.png"), "\x89PNG", 10000000000ull}})
                                       << QStringLiteral("screenshot.png is larger than any bundle file (10000000000 bytes)");
        QTest::newRow("../ in a name") << handMadeZip({{QStringLiteral("README.txt"), readme},
                                                       {QStringLiteral("../../.profile"), "rm -rf ~\n"}})
                                       << QStringLiteral("it holds \"../../.profile\", which is not a file of a support bundle");
        QTest::newRow("an absolute name") << handMadeZip({{QStringLiteral("/tmp/parameters.ktp"), ktp}, {QStringLiteral("README.txt"), readme}})
                                          << QStringLiteral("it holds \"/tmp/parameters.ktp\", which is not a file of a support bundle");
        // The second parameters.ktp holds a different gain, so reading either copy would give a
        // grid unlike the defaults.
        QTest::newRow("a file twice") << handMadeZip({{QStringLiteral("README.txt"), readme},
                                                      {QStringLiteral("parameters.ktp"), ktp},
                                                      {QStringLiteral("parameters.ktp"), "Current Loop Proportional Gain= 30000 \r\n"}})
                                      << QStringLiteral("it holds parameters.ktp twice");
        // The directory declares 5 bytes for a longer README, while the checksum covers all its
        // data, so the 5 bytes read do not match it.
        QTest::newRow("shorter than listed") << handMadeZip({{QStringLiteral("README.txt"), readme, 5}})
                                            << QStringLiteral("README.txt is damaged (its checksum does not match)");
    }
    void hostileZipsAreRefusedBeforeAnythingIsRead()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        BundleRig rig;
        rig.main->show();
        rig.main->showDriveWindow(AppState::Parameters);
        ParameterWindow *window = rig.parameterWindow();
        QVERIFY(window->showParameters({parameterNames(), parameterDefaults()}));
        const QString path = rig.dir.filePath(QStringLiteral("hostile.zip"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        rig.dialogs.answer = path;
        rig.command(QStringLiteral("openSupportBundle"))->trigger();
        QCOMPARE(rig.messages.texts().last(), QStringLiteral("%1 is not a Tunevo support bundle: %2").arg(path, reason));
        // The grid keeps the defaults it showed before the open.
        QCOMPARE(window->paramValue(), parameterDefaults());
        QVERIFY(!rig.main->findChild<BundleSummaryWindow *>(QStringLiteral("bundleSummary")));
        // Nothing was unpacked beside the zip, and nothing landed one level up through the "../"
        // name.
        QCOMPARE(rig.filesInDir(), QStringList {QStringLiteral("hostile.zip")});
        QVERIFY(!QFileInfo::exists(rig.dir.filePath(QStringLiteral("../.profile"))));
        // The drive was sent nothing.
        QVERIFY(rig.port->written.isEmpty());
    }
};

// QTEST_MAIN creates a full QApplication, since these tests build widgets and take a screenshot of
// the window.
QTEST_MAIN(SupportBundleTest)
#include "test_support_bundle.moc"
