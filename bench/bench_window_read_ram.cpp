// Read RAM through the parameter window, as a user clicks it (offscreen, the
// status bar, its link-status panel and the window's readouts live), beside
// the same operation run on the link alone, against tunevo-sim (a separate
// process) on a pseudo-terminal. Each run is timed from the first request to
// the last, as seen on the line; the documented waits allow 20 x 23 ms
// between them. Figures only: nothing passes or fails.
//
// Usage: bench_window_read_ram [path/to/tunevo-sim] [runs]
#include "BenchFigures.h"

#include "app/TunevoProgram.h"
#include "link/Clock.h"
#include "link/DriveLink.h"
#include "link/LinkTrace.h"
#include "link/QtSerialPort.h"
#include "link/gui/ComConfigWindow.h"
#include "params/ParameterSet.h"
#include "params/ParameterTransfer.h"
#include "params/gui/ParameterWindow.h"
#include "shell/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCoroTask>
#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// Per register: eight request bytes each followed by a 1 ms wait, the 7 ms
// reply wait, the 1 ms wait after taking the reply, the 7 ms wait after success.
constexpr double perRegisterMs = 8 * 1 + 7 + 1 + 7;
const double firstToLastMs = perRegisterMs * (parameterCount - 1);

// When each request went out, on the link's clock.
class RequestTimes final : public LinkTrace {
public:
    explicit RequestTimes(Clock &clock) : m_clock(clock) {}
    void requestSent(const QByteArray &) override { sentUs.push_back(m_clock.nowUs()); }
    void replyTaken(const QByteArray &) override {}
    void attemptEnded(const AttemptReport &) override {}
    void gaveUp(int) override {}
    void note(const QString &) override {}

    std::vector<qint64> sentUs;

private:
    Clock &m_clock;
};

QCoro::Task<> pause(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

// Looks every 50 ms: a look every millisecond would take the event loop
// from the read being timed.
QCoro::Task<bool> waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > timeoutMs)
            co_return false;
        co_await pause(50);
    }
    co_return true;
}

// Read RAM ends with its "Read Over" box; the user's OK ends the command. An
// event filter answers it as it shows, so nothing polls during the read.
class MessageBoxAnswerer final : public QObject {
public:
    MessageBoxAnswerer() { qApp->installEventFilter(this); }
    ~MessageBoxAnswerer() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *box = qobject_cast<QMessageBox *>(watched))
                QMetaObject::invokeMethod(box, [box] { box->done(QMessageBox::Ok); }, Qt::QueuedConnection);
        }
        return false;
    }
};

QAction *command(MainWindow &main, int button)
{
    return main.findChild<QAction *>(QStringLiteral("Button(%1)").arg(button));
}

struct Runs {
    std::vector<double> ratios;
    int retries = 0;

    void add(const RequestTimes &times)
    {
        if (times.sentUs.size() < 2)
            return;
        const double spanMs = double(times.sentUs.back() - times.sentUs.front()) / 1000.0;
        ratios.push_back(spanMs / firstToLastMs);
        retries += int(times.sentUs.size()) - parameterCount;
    }
    QString text() const
    {
        if (ratios.empty())
            return QStringLiteral("no run");
        return QStringLiteral("median ratio %1 (best %2, worst %3) to the %4 ms the waits allow; %5 retries in all")
            .arg(median(ratios), 0, 'f', 3)
            .arg(*std::min_element(ratios.begin(), ratios.end()), 0, 'f', 3)
            .arg(*std::max_element(ratios.begin(), ratios.end()), 0, 'f', 3)
            .arg(firstToLastMs, 0, 'f', 0)
            .arg(retries);
    }
};

QCoro::Task<int> run(QString simulator, int runs)
{
    QProcess sim;
    const QString link = QDir::temp().filePath(QStringLiteral("tunevo-bench-window-%1").arg(QCoreApplication::applicationPid()));
    sim.start(simulator, {QStringLiteral("--link"), link});
    if (!sim.waitForStarted() || !sim.waitForReadyRead(5000)) {
        std::fprintf(stderr, "cannot start %s\n", qUtf8Printable(simulator));
        co_return 1;
    }
    ProgramSetup setup;
    setup.ports.setDevice(1, link);
    QString error;
    int exitCode = 0;
    const auto program = TunevoProgram::create(std::move(setup), &error, &exitCode);
    if (!program) {
        std::fprintf(stderr, "bench_window_read_ram: %s\n", qUtf8Printable(error));
        co_return 1;
    }
    MainWindow &main = program->mainWindow();
    main.showAtStart();
    co_await pause(300);

    command(main, 1)->trigger();
    auto *comConfig = main.findChild<ComConfigWindow *>(QStringLiteral("Form2"));
    if (!comConfig) {
        std::fprintf(stderr, "bench_window_read_ram: Com Config did not open\n");
        co_return 1;
    }
    comConfig->findChild<QPushButton *>(QStringLiteral("openPort"))->click();
    const std::function<bool()> probed = [comConfig] { return !comConfig->isBusy(); };
    co_await waitFor(probed, 10000);
    comConfig->parentWidget()->close();
    if (!program->port().isOpen()) {
        std::fprintf(stderr, "bench_window_read_ram: no drive on %s\n", qUtf8Printable(link));
        co_return 1;
    }

    command(main, 2)->trigger();
    ParameterWindow *window = nullptr;
    const std::function<bool()> opened = [&] {
        window = main.findChild<ParameterWindow *>(QStringLiteral("Form5"));
        return window != nullptr && !window->isBusy();
    };
    if (!co_await waitFor(opened, 10000)) {
        std::fprintf(stderr, "bench_window_read_ram: the parameter window did not open\n");
        co_return 1;
    }
    co_await pause(500);
    auto *readRam = window->findChild<QPushButton *>(QStringLiteral("readdata"));
    const std::function<bool()> idle = [window] { return !window->isBusy(); };
    MessageBoxAnswerer answerer;

    DriveLink &driveLink = program->link();
    ParameterTransfer transfer(driveLink);
    Runs windowRuns;
    Runs coreRuns;
    // Alternately, so a spell of load on the machine falls on both alike.
    for (int i = 0; i < runs; ++i) {
        RequestTimes windowTimes(driveLink.clock());
        driveLink.setTrace(&windowTimes);
        readRam->click();
        co_await waitFor(idle, 20000);
        driveLink.setTrace(nullptr);
        windowRuns.add(windowTimes);
        co_await pause(100);

        RequestTimes coreTimes(driveLink.clock());
        driveLink.setTrace(&coreTimes);
        co_await transfer.readAllParameters({});
        driveLink.setTrace(nullptr);
        coreRuns.add(coreTimes);
        co_await pause(100);
    }
    printFigure(QStringLiteral("Read RAM through the parameter window, first to last request (%1 runs against `tunevo-sim`)").arg(runs),
                windowRuns.text());
    printFigure(QStringLiteral("The same read without the window (ParameterTransfer in the same program, the status bar still live), alternating with it"), coreRuns.text());
    program->port().close();
    sim.terminate();
    sim.waitForFinished(3000);
    co_return 0;
}

void quietOffscreenNotes(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (!text.contains(QLatin1String("propagateSizeHints")))
        std::fprintf(stderr, "%s%s\n", type == QtDebugMsg ? "" : "warning: ", qUtf8Printable(text));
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
    const QString simulator = args.size() > 1 ? args[1]
                                              : QCoreApplication::applicationDirPath() + QStringLiteral("/../sim/tunevo-sim");
    const int runs = args.size() > 2 ? qMax(1, args[2].toInt()) : 5;
    int status = 0;
    QTimer::singleShot(0, [&] {
        QCoro::connect(run(simulator, runs), &app, [&](int result) {
            status = result;
            QCoreApplication::quit();
        });
    });
    app.exec();
    return status;
}
