// Measures how long waitMs(n) lasts on the real clock and how much CPU a
// waiting process uses: a wait must last from n to n + 1 ms and must not spin.
#include "link/Clock.h"
#include "link/SteadyClock.h"

#include "BenchFigures.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTimer>

#include <vector>

namespace {
QCoro::Task<> measure(SteadyClock &clock, int ms, int count)
{
    std::vector<double> lasted;
    const double cpuBefore = cpuMs();
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < count; ++i) {
        QElapsedTimer one;
        one.start();
        co_await waitMs(clock, ms);
        lasted.push_back(one.nsecsElapsed() / 1e6);
    }
    const double wall = total.nsecsElapsed() / 1e6;
    const double cpu = cpuMs() - cpuBefore;
    printFigure(QStringLiteral("`waitMs(%1)`, real duration").arg(ms),
                spread(lasted, "ms", 2) + QStringLiteral("; CPU %1 % of a core").arg(100.0 * cpu / wall, 0, 'f', 1));
}

QCoro::Task<> runAll()
{
    SteadyClock clock;
    co_await measure(clock, 1, 1000);
    co_await measure(clock, 7, 300);
    QCoreApplication::quit();
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTimer::singleShot(0, [] { runAll(); });
    return app.exec();
}
