/*
 * Repeats timeout() off a Clock; start() and stop() bump a generation counter, and a running loop
 * ends at its next check once its generation is no longer the current one.
 */
#include "errortrace/ClockTimer.h"

#include "link/Clock.h"

#include <QPointer>

ClockTimer::ClockTimer(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
}

void ClockTimer::start(int intervalMs)
{
    // An interval of zero or less becomes 1 ms.
    m_intervalMs = qMax(intervalMs, 1);
    m_active = true;
    run(++m_generation);
}

void ClockTimer::stop()
{
    m_active = false;
    ++m_generation;
}

QCoro::Task<> ClockTimer::run(quint64 generation)
{
    QPointer<ClockTimer> self(this);
    Clock &clock = m_clock;
    for (;;) {
        co_await waitMs(clock, m_intervalMs);
        if (!self || m_generation != generation)
            co_return;
        emit timeout();
        // Checked again after emitting, because a slot may stop, restart or delete the timer.
        if (!self || m_generation != generation)
            co_return;
    }
}
