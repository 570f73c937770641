#include "link/Clock.h"

QCoro::Task<> Clock::sleepUntilUs(qint64 deadlineUs)
{
    const qint64 now = nowUs();
    if (now < deadlineUs)
        co_await sleepFor(int((deadlineUs - now + 999) / 1000));
}

QCoro::Task<> waitMs(Clock &clock, int ms)
{
    // Measured on the finest clock there is: a clock read in whole
    // milliseconds would stretch a 1 ms wait to 2 ms whenever the call
    // comes late in a millisecond.
    const qint64 end = clock.nowUs() + qint64(qMax(ms, 0)) * 1000;
    while (clock.nowUs() < end)
        co_await clock.sleepUntilUs(end);
}
