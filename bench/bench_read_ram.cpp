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

double cpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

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
    std::printf("| run | wall (ms) | minimum (ms) | ratio | waits late by (ms) | between waits (ms) | CPU (ms) | CPU (%% of a core) |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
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
        ratios.push_back(wallMs / minimumMs);
        cpuShares.push_back(100.0 * cpu / wallMs);
        std::printf("| %d | %.1f | %.0f | %.3f | %.1f | %.1f | %.1f | %.1f |\n", i, wallMs, minimumMs,
                    wallMs / minimumMs, clock.lateUs / 1000.0, clock.busyUs / 1000.0, cpu, 100.0 * cpu / wallMs);
    }
    std::printf("\nRead RAM, %d runs: median ratio %.3f (best %.3f), median CPU %.1f %% of a core\n", runs,
                median(ratios), *std::min_element(ratios.begin(), ratios.end()), median(cpuShares));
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
