// Measures how long waitMs(n) lasts on the real clock and how much CPU a
// waiting process uses: a wait must last from n to n + 1 ms and must not spin.
#include "link/Clock.h"
#include "link/SteadyClock.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
double cpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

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
    std::sort(lasted.begin(), lasted.end());
    std::printf("waitMs(%d) x %d: wall %.1f ms, cpu %.1f ms (%.1f%%), each min %.2f median %.2f max %.2f ms\n",
                ms, count, wall, cpu, 100.0 * cpu / wall, lasted.front(), lasted[lasted.size() / 2], lasted.back());
}

QCoro::Task<> runAll()
{
    SteadyClock clock;
    co_await measure(clock, 1, 200);
    co_await measure(clock, 7, 50);
    co_await measure(clock, 111, 5);
    QCoreApplication::quit();
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTimer::singleShot(0, [] { runAll(); });
    return app.exec();
}
