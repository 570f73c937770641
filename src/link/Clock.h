#pragma once

#include <QCoroTask>
#include <QtGlobal>

// The millisecond clock of the drive link. Real runs use SteadyClock; unit
// tests use a virtual clock whose waits complete when the test advances time.
class Clock {
public:
    virtual ~Clock() = default;
    // Whole milliseconds of a monotonic clock.
    virtual qint64 nowMs() const = 0;
    // The same clock in microseconds, where it has that resolution.
    virtual qint64 nowUs() const { return nowMs() * 1000; }
    // Suspends the calling coroutine for about ms milliseconds (ms >= 1),
    // returning to the event loop meanwhile.
    virtual QCoro::Task<> sleepFor(int ms) = 0;
    // Suspends until nowUs() has reached deadlineUs. By default in whole
    // milliseconds through sleepFor; a clock with finer wake-ups overrides it.
    virtual QCoro::Task<> sleepUntilUs(qint64 deadlineUs);
};

// Lasts from ms to ms + 1 milliseconds: returns once ms milliseconds have
// passed since the call, as soon as the next timer fires. Never busy-waits.
QCoro::Task<> waitMs(Clock &clock, int ms);
