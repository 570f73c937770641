#include "link/Clock.h"

QCoro::Task<> waitMs(Clock &clock, int ms)
{
    // Measured on the finest clock there is: a clock read in whole
    // milliseconds would stretch a 1 ms wait to 2 ms whenever the call
    // comes late in a millisecond.
    const qint64 end = clock.nowUs() + qint64(qMax(ms, 0)) * 1000;
    for (qint64 now = clock.nowUs(); now < end; now = clock.nowUs())
        co_await clock.sleepFor(int((end - now + 999) / 1000));
}
