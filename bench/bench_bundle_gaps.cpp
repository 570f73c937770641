// The longest gap between two bytes of one request while a support bundle is
// saved beside a window that keeps the line busy: the whole program as
// `tunevo --simulate` builds it, Current Tuning taking a Kp entry every few
// milliseconds, and the bundle saved (screenshot, reads, zip) five times;
// then, after one Start, the capture exported as CSV and PNG as often.
// The documented gap is 1 ms; the goal is under 2 ms. Figures only.
//
// Usage: bench_bundle_gaps [bundles]
#include "BenchFigures.h"

#include "app/TunevoProgram.h"
#include "link/DriveLink.h"
#include "link/LinkTrace.h"
#include "link/Messages.h"
#include "link/gui/ComConfigWindow.h"
#include "shell/FileDialogs.h"
#include "shell/MainWindow.h"
#include "support/gui/BundleConsent.h"
#include "support/gui/SupportBundleCommands.h"
#include "tuning/gui/CurrentLoopWindow.h"

#include <QAction>
#include <QApplication>
#include <QCoroTask>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <tuple>
#include <vector>

namespace {
// Times each request byte as the program writes it; the longest gap inside
// one request since the last reset.
class ByteGaps final : public LinkTrace {
public:
    void requestSent(const QByteArray &) override {}
    void requestByteWritten(int index) override
    {
        // Microseconds since this trace was built, the clock every byte is timed against.
        const qint64 now = m_clock.nsecsElapsed() / 1000;
        // A byte with index 0 opens a new request, so the pause between two requests is never
        // counted; only the spacing inside one is. For example, bytes 0, 1 and 2 at 100, 1100 and
        // 2300 µs give gaps of 1000 and 1200 µs, and longestMs() then reads 1.2.
        if (index > 0 && m_lastUs >= 0)
            m_longestUs = qMax(m_longestUs, now - m_lastUs);
        m_lastUs = now;
        ++m_bytes;
    }
    void replyTaken(const QByteArray &) override {}
    void attemptEnded(const AttemptReport &) override {}
    void gaveUp(int) override {}
    void note(const QString &) override {}

    // Clears only the figures, not m_lastUs, so a request already under way keeps its last byte
    // time across the reset.
    void reset()
    {
        m_longestUs = 0;
        m_bytes = 0;
    }
    double longestMs() const { return m_longestUs / 1000.0; }
    int bytes() const { return m_bytes; }

private:
    // Started when the trace is built, so nsecsElapsed() is valid from the first byte written.
    QElapsedTimer m_clock = [] {
        QElapsedTimer clock;
        clock.start();
        return clock;
    }();
    qint64 m_lastUs = -1;
    qint64 m_longestUs = 0;
    int m_bytes = 0;
};

// Reports nothing, so no message box can stop the run.
class SilentMessages final : public Messages {
public:
    QCoro::Task<> show(QString, QString, MessageIcon) override { co_return; }
};
// The save dialog answers with whatever path the caller last put in `path`, which lets each save
// go to its own file; open answers with an empty path.
class SavePath final : public FileDialogs {
public:
    QCoro::Task<QString> openFile(QWidget *, QString, QString) override { co_return QString(); }
    QCoro::Task<QString> saveFile(QWidget *, QString, QString, QString) override { co_return QString(path); }
    QString path;
};
class Agree final : public BundleConsent {
public:
    // Consents to everything the bundle asks for, with all three answers true.
    QCoro::Task<BundleConsentAnswer> ask(QWidget *, QString, bool) override { co_return BundleConsentAnswer {true, true, true}; }
};

QCoro::Task<> pause(int ms)
{
    QTimer timer;
    // A precise timer keeps 1 ms pauses close to 1 ms instead of letting Qt round them coarsely.
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

// Polls the condition about once a millisecond while the event loop runs. It returns false once
// more than timeoutMs has passed without the condition holding.
QCoro::Task<bool> waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > timeoutMs)
            co_return false;
        co_await pause(1);
    }
    co_return true;
}

void pressEnter(QLineEdit *box)
{
    // sendEvent delivers the key press at once, as if Return were typed into the box, which
    // commits the entry.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(box, &press);
}

QCoro::Task<int> run(int bundles)
{
    ProgramSetup setup;
    setup.simulate = true;
    QString error;
    int exitCode = 0;
    const auto program = TunevoProgram::create(std::move(setup), &error, &exitCode);
    if (!program) {
        std::fprintf(stderr, "bench_bundle_gaps: %s\n", qUtf8Printable(error));
        co_return 1;
    }
    MainWindow &main = program->mainWindow();
    main.showAtStart();
    ByteGaps gaps;
    // The trace is attached before the port is opened, so the probe's bytes are timed as well.
    program->link().setTrace(&gaps);

    // Button(1) opens Com Config, and its openPort probes the simulated drive; a probe that runs
    // out of time is not treated as failure here.
    main.findChild<QAction *>(QStringLiteral("Button(1)"))->trigger();
    auto *comConfig = main.findChild<ComConfigWindow *>(QStringLiteral("Form2"));
    comConfig->findChild<QPushButton *>(QStringLiteral("openPort"))->click();
    const std::function<bool()> probed = [comConfig] { return !comConfig->isBusy(); };
    co_await waitFor(probed, 10000);
    main.findChild<QAction *>(QStringLiteral("Button(3)"))->trigger();
    auto *form1 = main.findChild<CurrentLoopWindow *>(QStringLiteral("Form1"));
    const std::function<bool()> loaded = [form1] { return form1 && !form1->isBusy(); };
    // form1 is checked first because findChild returns null when Current Tuning never opened.
    if (!form1 || !co_await waitFor(loaded, 10000)) {
        std::fprintf(stderr, "bench_bundle_gaps: Current Tuning did not load\n");
        co_return 1;
    }
    auto *kp = form1->findChild<QLineEdit *>(QStringLiteral("Text1(0)"));

    SilentMessages messages;
    SavePath dialogs;
    Agree consent;
    QTemporaryDir dir;
    auto *commands = new SupportBundleCommands(main, program->link(), messages, dialogs, SupportBundleSources {});
    commands->setConsent(consent);

    // The line kept busy: a Kp entry every 5 ms (one waits while another runs).
    QTimer entries;
    // kp is the connection's context, so the entries stop if the box is destroyed.
    QObject::connect(&entries, &QTimer::timeout, kp, [kp] {
        kp->setText(QStringLiteral("1000"));
        pressEnter(kp);
    });
    // One entry every 5 ms keeps requests queued behind each other, so the line never goes quiet.
    entries.start(5);

    std::vector<double> beside;
    std::vector<double> alone;
    for (int i = 0; i < bundles; ++i) {
        // Each round first measures one second of entries alone as a baseline, then one bundle
        // save, resetting the gaps before each so every figure covers only its own interval.
        gaps.reset();
        co_await pause(1000);
        alone.push_back(gaps.longestMs());

        gaps.reset();
        dialogs.path = dir.filePath(QStringLiteral("bundle-%1.zip").arg(i));
        const std::function<bool()> saved = [commands] { return !commands->isSaving(); };
        // save() returns while the save is still running; isSaving() tells when it is done, waited
        // for up to 30 s.
        commands->save();
        co_await waitFor(saved, 30000);
        beside.push_back(gaps.longestMs());
    }

    // A capture to export: one Start, then CSV and PNG saved beside the same
    // entries; each file is written between two exchanges.
    form1->setFileDialogs(&dialogs);
    // Command1 is Start; the export buttons become enabled once its capture exists, which is what
    // `captured` waits for.
    form1->findChild<QPushButton *>(QStringLiteral("Command1"))->click();
    auto *exportCsv = form1->findChild<QPushButton *>(QStringLiteral("exportCsv"));
    auto *exportPicture = form1->findChild<QPushButton *>(QStringLiteral("exportPicture"));
    const std::function<bool()> captured = [exportCsv] { return exportCsv->isEnabled(); };
    std::vector<double> csv;
    std::vector<double> png;
    if (co_await waitFor(captured, 10000)) {
        for (int i = 0; i < bundles; ++i) {
            // Each pass clicks one export button and records into that button's own vector, so csv
            // and png always get the same number of entries.
            for (auto [button, figures, suffix] : {std::tuple {exportCsv, &csv, "csv"}, std::tuple {exportPicture, &png, "png"}}) {
                gaps.reset();
                dialogs.path = dir.filePath(QStringLiteral("capture-%1.%2").arg(i).arg(QLatin1String(suffix)));
                const QString path = dialogs.path;
                // A file counts as written once it has any bytes on disk.
                const std::function<bool()> written = [path] { return QFileInfo(path).size() > 0; };
                button->click();
                co_await waitFor(written, 10000);
                // The extra 20 ms lets the entries after the write be timed before the figure is
                // read.
                co_await pause(20); // the entries go on after the file is written
                figures->push_back(gaps.longestMs());
            }
        }
    }
    entries.stop();
    // csv stays empty only when the capture never became exportable; png is then empty too, so
    // both are only read together.
    if (!csv.empty()) {
        printFigure(QStringLiteral("Longest gap between two request bytes while exporting the capture beside Kp entries (%1 of each)")
                        .arg(bundles),
                    QStringLiteral("CSV %1 ms at most, PNG %2 ms at most; goal under 2 ms, the documented gap 1 ms")
                        .arg(*std::max_element(csv.begin(), csv.end()), 0, 'f', 2)
                        .arg(*std::max_element(png.begin(), png.end()), 0, 'f', 2));
    } else {
        std::fprintf(stderr, "bench_bundle_gaps: no capture to export\n");
    }
    // beside and alone hold one figure per bundle, and main keeps bundles at least 1, so
    // max_element always points at a value.
    printFigure(QStringLiteral("Longest gap between two request bytes while saving a support bundle beside Kp entries (%1 bundles)")
                    .arg(bundles),
                QStringLiteral("%1 ms at most (median bundle %2 ms); 1 s of the same entries without a bundle: %3 ms; "
                               "goal under 2 ms, the documented gap 1 ms")
                    .arg(*std::max_element(beside.begin(), beside.end()), 0, 'f', 2)
                    .arg(median(beside), 0, 'f', 2)
                    .arg(*std::max_element(alone.begin(), alone.end()), 0, 'f', 2));
    // The trace is detached before `gaps` goes out of scope with this coroutine.
    program->link().setTrace(nullptr);
    co_return 0;
}
} // namespace

int main(int argc, char **argv)
{
    // Without a display the windows go to Qt's offscreen platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, which qMax raises to 1.
    const int bundles = argc > 1 ? qMax(1, atoi(argv[1])) : 5;
    int result = 1;
    // The measurement starts from a zero-time timer so it runs inside the event loop; its result
    // becomes the exit code, and the loop then quits.
    QTimer::singleShot(0, &app, [&] {
        QCoro::connect(run(bundles), &app, [&](int code) {
            result = code;
            QCoreApplication::quit();
        });
    });
    app.exec();
    // Stays 1 if the loop ends before run() has finished.
    return result;
}
