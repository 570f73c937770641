#include "VirtualClock.h"

QCoro::Task<> VirtualClock::sleepFor(int ms)
{
    co_await SleepAwaiter{*this, m_now + qMax(ms, 1)};
}

void VirtualClock::schedule(qint64 atMs, std::function<void()> fn)
{
    m_due.emplace(std::make_pair(qMax(atMs, m_now), m_sequence++), std::move(fn));
    runDue();
}

void VirtualClock::advance(qint64 ms)
{
    for (qint64 i = 0; i < ms; ++i) {
        ++m_now;
        runDue();
    }
}

void VirtualClock::runDue()
{
    // An action may schedule more; take them one at a time in order.
    while (!m_due.empty() && m_due.begin()->first.first <= m_now) {
        auto fn = std::move(m_due.begin()->second);
        m_due.erase(m_due.begin());
        fn();
    }
}
