// Read RAM of the 21 parameters against the simulated drive (tunevo-sim, a
// separate process) on a pseudo-terminal at the real line timing. Prints the
// wall time as a ratio to the minimum the documented waits allow and the CPU
// time this process used meanwhile. Figures only: nothing passes or fails.
#include "link/DriveLink.h"
#include "link/QtSerialPort.h"
#include "link/StatusText.h"
#include "link/SteadyClock.h"
#include "params/ParameterSet.h"
#include "params/ParameterTransfer.h"

#include "BenchFigures.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// Per register: eight request bytes each followed by a 1 ms wait, the 7 ms
// reply wait, the 1 ms wait after taking the reply, the 7 ms wait after success.
constexpr double minimumPerRegisterMs = 8 * 1 + 7 + 1 + 7;

class StderrMessages final : public Messages {
public:
    QCoro::Task<> show(QString text, QString title, MessageIcon) override
    {
        std::fprintf(stderr, "message: %s | %s\n", qUtf8Printable(text), qUtf8Printable(title));
        co_return;
    }
};

// Delegates to the real clock and notes how late each wait ends and how much
// time passes between the end of one wait and the start of the next.
class ObservedClock final : public Clock {
public:
    explicit ObservedClock(SteadyClock &clock) : m_clock(clock) {}
    qint64 nowMs() const override { return m_clock.nowMs(); }
    qint64 nowUs() const override { return m_clock.nowUs(); }
    QCoro::Task<> sleepFor(int ms) override { co_await m_clock.sleepFor(ms); }
    QCoro::Task<> sleepUntilUs(qint64 deadlineUs) override
    {
        const qint64 start = m_clock.nowUs();
        if (m_lastWakeUs >= 0)
            busyUs += start - m_lastWakeUs;
        co_await m_clock.sleepUntilUs(deadlineUs);
        m_lastWakeUs = m_clock.nowUs();
        lateUs += qMax<qint64>(0, m_lastWakeUs - deadlineUs);
        ++waits;
    }
    void reset() { lateUs = busyUs = 0; waits = 0; m_lastWakeUs = -1; }

    qint64 lateUs = 0;
    qint64 busyUs = 0;
    int waits = 0;

private:
    SteadyClock &m_clock;
    qint64 m_lastWakeUs = -1;
};

QCoro::Task<int> run(QString simulator, int runs)
{
    QProcess sim;
    const QString link = QDir::temp().filePath(QStringLiteral("tunevo-bench-%1").arg(QCoreApplication::applicationPid()));
    sim.start(simulator, {QStringLiteral("--link"), link});
    if (!sim.waitForStarted() || !sim.waitForReadyRead(5000)) {
        std::fprintf(stderr, "cannot start %s\n", qUtf8Printable(simulator));
        co_return 1;
    }
    SteadyClock steadyClock;
    ObservedClock clock(steadyClock);
    StderrMessages messages;
    StatusText status;
    QtSerialPort port;
    DriveLink driveLink(port, clock, messages, status);
    port.setDevice(link);
    if (!port.open(LineSettings {})) {
        std::fprintf(stderr, "cannot open %s: %s\n", qUtf8Printable(link), qUtf8Printable(port.errorText()));
        co_return 1;
    }
    driveLink.state().baudKilo = 38;
    ParameterTransfer transfer(driveLink);

    const double minimumMs = minimumPerRegisterMs * parameterCount;
    std::vector<double> ratios;
    std::vector<double> cpuShares;
    std::vector<double> walls;
    std::vector<double> lateMs;
    int retries = 0;
    // Each run's figures go to stderr; the summary rows to stdout.
    std::fprintf(stderr, "| run | wall (ms) | minimum (ms) | ratio | waits late by (ms) | between waits (ms) | CPU (ms) | CPU (%% of a core) |\n");
    std::fprintf(stderr, "|---|---|---|---|---|---|---|---|\n");
    for (int i = 1; i <= runs; ++i) {
        clock.reset();
        const double cpuBefore = cpuMs();
        QElapsedTimer wall;
        wall.start();
        const auto outcome = co_await transfer.readAllParameters({});
        const double wallMs = wall.nsecsElapsed() / 1e6;
        const double cpu = cpuMs() - cpuBefore;
        if (outcome.abandoned || outcome.retryCount != 0) {
            std::fprintf(stderr, "run %d: the read needed %d retries%s\n", i, outcome.retryCount,
                         outcome.abandoned ? " and was abandoned" : "");
        }
        retries += outcome.retryCount;
        ratios.push_back(wallMs / minimumMs);
        cpuShares.push_back(100.0 * cpu / wallMs);
        walls.push_back(wallMs);
        lateMs.push_back(clock.lateUs / 1000.0);
        std::fprintf(stderr, "| %d | %.1f | %.0f | %.3f | %.1f | %.1f | %.1f | %.1f |\n", i, wallMs, minimumMs,
                    wallMs / minimumMs, clock.lateUs / 1000.0, clock.busyUs / 1000.0, cpu, 100.0 * cpu / wallMs);
    }
    printFigure(QStringLiteral("Read RAM of the 21 parameters against `tunevo-sim` at 38400 (%1 runs)").arg(runs),
                QStringLiteral("median %1 ms, ratio %2 to the %3 ms minimum (best %4); %5 retries in all")
                    .arg(median(walls), 0, 'f', 0)
                    .arg(median(ratios), 0, 'f', 3)
                    .arg(minimumMs, 0, 'f', 0)
                    .arg(*std::min_element(ratios.begin(), ratios.end()), 0, 'f', 3)
                    .arg(retries));
    printFigure(QStringLiteral("Read RAM, the %1 waits of a run ending late by").arg(clock.waits),
                QStringLiteral("median %1 ms in all").arg(median(lateMs), 0, 'f', 1));
    printFigure(QStringLiteral("CPU of the tool during Read RAM"),
                QStringLiteral("median %1 % of a core").arg(median(cpuShares), 0, 'f', 1));
    port.close();
    sim.terminate();
    sim.waitForFinished(3000);
    co_return 0;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString simulator = args.size() > 1 ? args[1]
                                              : QCoreApplication::applicationDirPath() + QStringLiteral("/../sim/tunevo-sim");
    const int runs = args.size() > 2 ? args[2].toInt() : 5;
    int status = 0;
    QTimer::singleShot(0, [&] {
        QCoro::connect(run(simulator, qMax(runs, 1)), &app, [&](int result) {
            status = result;
            QCoreApplication::quit();
        });
    });
    app.exec();
    return status;
}
