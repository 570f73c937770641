#include "link/Clock.h"

QCoro::Task<> waitMs(Clock &clock, int ms)
{
    const qint64 start = clock.nowMs();
    const qint64 end = start + qMax(ms, 0);
    for (qint64 now = clock.nowMs(); now <= end; now = clock.nowMs())
        co_await clock.sleepFor(int(end + 1 - now));
}
