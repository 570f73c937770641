// The whole program as a user meets it (`tunevo --simulate`, built the same
// way through TunevoProgram): start-up to a shown main window, resident memory
// after every window has been opened once, CPU while a drive window sits idle,
// and the current-loop Start from the click to the drawn capture. Figures
// only: nothing passes or fails.
//
// Usage: bench_program [--startups N] [--idle-seconds S] [--starts N] [--trace FILE]
// Without a display the windows go to Qt's offscreen platform.
#include "BenchFigures.h"

#include "app/TunevoProgram.h"
#include "link/gui/ComConfigWindow.h"
#include "shell/AppState.h"
#include "shell/MainWindow.h"
#include "tuning/gui/CurrentLoopWindow.h"
#include "tuning/gui/StepPlot.h"

#include <QAction>
#include <QApplication>
#include <QCoroSignal>
#include <QCoroTask>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <vector>

namespace {
// Start's documented waits at 38400 bit/s, request bytes included: registers 0
// and 1 (8 x 1 + 7 + 1 + 7 ms each), register 4 (8 x 1 + 1 + 1 + 7 ms),
// register 2 <- 1 (8 x 1 + 502 + 1 ms), the 200-register read (8 x 1 + 111 + 1 ms).
constexpr double startMinimumMs = 23 + 23 + 17 + 511 + 120;

// Notes when a widget (or any widget of a window) is next painted.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget *target, bool wholeWindow) : m_target(target), m_wholeWindow(wholeWindow)
    {
        qApp->installEventFilter(this);
    }
    ~PaintWatch() override { qApp->removeEventFilter(this); }
    // Forgets earlier paints; paintedAtUs() is -1 until the next one.
    void arm(const QElapsedTimer &clock)
    {
        m_clock = &clock;
        m_paintedAtUs = -1;
    }
    qint64 paintedAtUs() const { return m_paintedAtUs; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_clock && m_paintedAtUs < 0) {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (widget && (widget == m_target || (m_wholeWindow && widget->window() == m_target)))
                m_paintedAtUs = m_clock->nsecsElapsed() / 1000;
        }
        return false;
    }

private:
    QWidget *m_target;
    bool m_wholeWindow;
    const QElapsedTimer *m_clock = nullptr;
    qint64 m_paintedAtUs = -1;
};

QCoro::Task<> pause(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

// Keeps the event loop running until the condition holds or the time is up.
// Callers pass a named function: a lambda made inside the co_await
// expression is a temporary that GCC 12 may destroy twice.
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

QString tracePath; // --trace FILE: every request and reply of the windows part

std::unique_ptr<TunevoProgram> makeProgram(bool traced = false)
{
    ProgramSetup setup;
    setup.simulate = true;
    if (traced)
        setup.tracePath = tracePath;
    QString error;
    int exitCode = 0;
    auto program = TunevoProgram::create(std::move(setup), &error, &exitCode);
    if (!program)
        std::fprintf(stderr, "bench_program: %s\n", qUtf8Printable(error));
    return program;
}

// Child process: shows the main window and says so on stdout at its first paint.
int runStartupChild(QApplication &app)
{
    const auto program = makeProgram();
    if (!program)
        return 1;
    QElapsedTimer clock;
    clock.start();
    PaintWatch watch(&program->mainWindow(), true);
    watch.arm(clock);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (watch.paintedAtUs() >= 0) {
            std::fputs("shown\n", stdout);
            std::fflush(stdout);
            app.quit();
        }
    });
    poll.start(0);
    program->mainWindow().showAtStart();
    return app.exec();
}

void startupFigures(const QString &self, int runs)
{
    std::vector<double> shownMs;
    for (int i = 0; i < runs; ++i) {
        QProcess child;
        QElapsedTimer elapsed;
        elapsed.start();
        child.start(self, {QStringLiteral("--startup-child")});
        if (!child.waitForReadyRead(20000)) {
            std::fprintf(stderr, "bench_program: the start-up child showed nothing: %s\n",
                         qUtf8Printable(QString::fromLocal8Bit(child.readAllStandardError())));
            child.kill();
            child.waitForFinished();
            return;
        }
        shownMs.push_back(elapsed.nsecsElapsed() / 1e6);
        child.waitForFinished(5000);
    }
    printFigure(QStringLiteral("Start-up to a shown main window, %1 runs").arg(runs), spread(shownMs, "ms"));
}

QAction *command(MainWindow &main, int button)
{
    return main.findChild<QAction *>(QStringLiteral("Button(%1)").arg(button));
}

QCoro::Task<bool> openPort(MainWindow &main)
{
    command(main, 1)->trigger();
    auto *comConfig = main.findChild<ComConfigWindow *>(QStringLiteral("Form2"));
    if (!comConfig)
        co_return false;
    comConfig->findChild<QPushButton *>(QStringLiteral("openPort"))->click();
    const std::function<bool()> probed = [comConfig] { return !comConfig->isBusy(); };
    co_await waitFor(probed, 10000);
    comConfig->parentWidget()->close();
    co_return true;
}

// Closes a drive window through its frame, as the user's Close does, and
// waits until it is gone (a window may hold its close until its exchange ends).
QCoro::Task<> closeWindow(QWidget *window)
{
    QPointer<QWidget> frame = window->parentWidget();
    const std::function<bool()> gone = [frame] { return frame.isNull() || !frame->isVisible(); };
    for (int attempt = 0; attempt < 20 && !gone(); ++attempt) {
        frame->close();
        co_await waitFor(gone, 500);
    }
    co_await pause(200);
}

QCoro::Task<> startFigures(CurrentLoopWindow &form1, int starts)
{
    QElapsedTimer clock;
    clock.start();
    PaintWatch watch(form1.plot(), false);
    // The capture is drawn at the first DataSource tick after it is taken:
    // the first paint of the plot after that tick shows it.
    bool ticked = false;
    const QMetaObject::Connection tick = QObject::connect(form1.dataSource(), &QTimer::timeout, [&] {
        if (!ticked) {
            ticked = true;
            watch.arm(clock);
        }
    });
    auto *startButton = form1.findChild<QPushButton *>(QStringLiteral("Command1"));
    std::vector<double> toDrawn;
    std::vector<double> toCaptured;
    const std::function<bool()> captured = [&form1] { return !form1.isBusy(); };
    const std::function<bool()> drawn = [&] { return ticked && watch.paintedAtUs() >= 0; };
    for (int i = 0; i < starts; ++i) {
        const qint64 clickedUs = clock.nsecsElapsed() / 1000;
        startButton->click();
        co_await waitFor(captured, 20000);
        const qint64 capturedUs = clock.nsecsElapsed() / 1000;
        ticked = false;
        co_await waitFor(drawn, 2000);
        toCaptured.push_back((capturedUs - clickedUs) / 1000.0);
        toDrawn.push_back((watch.paintedAtUs() - clickedUs) / 1000.0);
        co_await pause(150);
    }
    QObject::disconnect(tick);
    printFigure(QStringLiteral("Current-loop Start, click to capture taken (%1 starts)").arg(starts),
                spread(toCaptured, "ms") + QStringLiteral("; documented minimum %1 ms, median ratio %2")
                    .arg(startMinimumMs, 0, 'f', 0).arg(median(toCaptured) / startMinimumMs, 0, 'f', 3));
    printFigure(QStringLiteral("Current-loop Start, click to drawn capture"),
                spread(toDrawn, "ms") + QStringLiteral("; documented minimum %1 ms (the plot redraws 100 ms after the capture), median ratio %2")
                    .arg(startMinimumMs + 100, 0, 'f', 0).arg(median(toDrawn) / (startMinimumMs + 100), 0, 'f', 3));
}

QCoro::Task<int> runWindows(int idleSeconds, int starts)
{
    const auto program = makeProgram(true);
    if (!program)
        co_return 1;
    MainWindow &main = program->mainWindow();
    main.showAtStart();
    co_await pause(500);
    printFigure(QStringLiteral("Resident memory, main window shown"), QStringLiteral("%1 MiB").arg(residentMiB(), 0, 'f', 1));

    if (!co_await openPort(main)) {
        std::fprintf(stderr, "bench_program: Com Config did not open\n");
        co_return 1;
    }
    struct Window {
        int button;
        const char *name;
        const char *caption;
    };
    const Window windows[] = {{2, "Form5", "parameters"}, {3, "Form1", "current loop"},
                              {4, "Form3", "system configuration"}, {5, "Form4", "error trace"}};
    for (const Window &window : windows) {
        command(main, window.button)->trigger();
        QWidget *widget = nullptr;
        const std::function<bool()> opened = [&] {
            widget = main.findChild<QWidget *>(QString::fromLatin1(window.name));
            return widget != nullptr;
        };
        co_await waitFor(opened, 5000);
        co_await pause(3000); // the window's load
        if (!widget) {
            std::fprintf(stderr, "bench_program: %s did not open\n", window.name);
            co_return 1;
        }
        if (auto *form1 = qobject_cast<CurrentLoopWindow *>(widget))
            co_await startFigures(*form1, starts);
        const double cpuBefore = cpuMs();
        QElapsedTimer wall;
        wall.start();
        co_await pause(idleSeconds * 1000);
        const double cpu = cpuMs() - cpuBefore;
        printFigure(QStringLiteral("CPU, %1 s idle with the %2 window open%3")
                        .arg(idleSeconds)
                        .arg(QString::fromLatin1(window.caption),
                             widget->objectName() == QStringLiteral("Form1") ? QStringLiteral(" (plot redrawn every 100 ms)")
                                                                              : QString()),
                    QStringLiteral("%1 ms, %2 % of a core").arg(cpu, 0, 'f', 0).arg(100.0 * cpu / wall.elapsed(), 0, 'f', 2));
        co_await closeWindow(widget);
    }
    command(main, 6)->trigger();
    command(main, 7)->trigger();
    co_await pause(500);
    printFigure(QStringLiteral("Resident memory, every window opened once"),
                QStringLiteral("%1 MiB").arg(residentMiB(), 0, 'f', 1));
    co_return 0;
}

// The offscreen platform says at every window that it cannot pass size hints on.
void quietOffscreenNotes(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (!text.contains(QLatin1String("propagateSizeHints")))
        std::fprintf(stderr, "%s%s\n", type == QtDebugMsg ? "" : "warning: ", qUtf8Printable(text));
}

int intOption(const QStringList &args, const QString &name, int fallback)
{
    const int at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? qMax(1, args[at + 1].toInt()) : fallback;
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietOffscreenNotes);
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.contains(QStringLiteral("--startup-child")))
        return runStartupChild(app);

    const int traceAt = args.indexOf(QStringLiteral("--trace"));
    if (traceAt >= 0 && traceAt + 1 < args.size())
        tracePath = args[traceAt + 1];
    std::printf("| figure | value |\n|---|---|\n");
    startupFigures(QCoreApplication::applicationFilePath(), intOption(args, QStringLiteral("--startups"), 10));
    int status = 0;
    QTimer::singleShot(0, [&] {
        QCoro::connect(runWindows(intOption(args, QStringLiteral("--idle-seconds"), 10),
                                  intOption(args, QStringLiteral("--starts"), 5)),
                       &app, [&](int result) {
                           status = result;
                           QCoreApplication::quit();
                       });
    });
    app.exec();
    return status;
}
