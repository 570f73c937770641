/*
 * Gives the link microsecond times since the clock was made, and coroutine waits. A deadline
 * already passed ends the wait at once. On Linux a later deadline joins m_waiting, ordered by
 * deadline and then by arrival. armForEarliest() points the timer descriptor at the earliest
 * entry, and resumeDue(), which runs when the descriptor turns readable, resumes every due waiter.
 */
#include "link/SteadyClock.h"

#include <QCoroTimer>
#include <QSocketNotifier>
#include <QTimer>

#include <time.h>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <unistd.h>
#endif

namespace {
qint64 monotonicNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}
} // namespace

SteadyClock::SteadyClock()
    : m_originNs(monotonicNs())
{
#ifdef Q_OS_LINUX
    // The kernel may otherwise let the event loop's wake-ups slip by 50 us
    // each; the line's 1 ms gaps add that up byte by byte.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    // If creation fails, m_timerFd stays -1 and sleepUntilUs() falls back to single-shot timers.
    m_timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_timerFd >= 0) {
        m_notifier = new QSocketNotifier(m_timerFd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &SteadyClock::resumeDue);
    }
#endif
}

SteadyClock::~SteadyClock()
{
    // The notifier is deleted before its descriptor closes, so it never watches a closed
    // descriptor.
    delete m_notifier;
#ifdef Q_OS_LINUX
    if (m_timerFd >= 0)
        ::close(m_timerFd);
#endif
}

qint64 SteadyClock::nowMs() const
{
    return nowUs() / 1000;
}

qint64 SteadyClock::nowUs() const
{
    return (monotonicNs() - m_originNs) / 1000;
}

QCoro::Task<> SteadyClock::sleepFor(int ms)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    // A wait of zero or less becomes 1 ms.
    timer.start(qMax(ms, 1));
    co_await timer;
}

QCoro::Task<> SteadyClock::sleepUntilUs(qint64 deadlineUs)
{
    if (m_timerFd < 0) {
        // The time left is rounded up to whole milliseconds: 2,300 us left gives a 3 ms wait.
        co_await sleepFor(int(qMax<qint64>(1, (deadlineUs - nowUs() + 999) / 1000)));
        co_return;
    }
    co_await DeadlineAwaiter {*this, deadlineUs};
}

void SteadyClock::DeadlineAwaiter::await_suspend(std::coroutine_handle<> waiter)
{
    // The sequence number makes every key unique and ranks equal deadlines in the order they were
    // awaited.
    clock.m_waiting.emplace(std::make_pair(deadlineUs, clock.m_sequence++), waiter);
    clock.armForEarliest();
}

void SteadyClock::armForEarliest()
{
#ifdef Q_OS_LINUX
    itimerspec setting {};
    if (!m_waiting.empty()) {
        // Deadlines are kept relative to m_originNs, so the origin is added back to get an
        // absolute CLOCK_MONOTONIC time. With no waiters, the zeroed setting disarms the timer.
        const qint64 atNs = m_originNs + m_waiting.begin()->first.first * 1000;
        setting.it_value.tv_sec = atNs / 1000000000;
        setting.it_value.tv_nsec = atNs % 1000000000;
        if (setting.it_value.tv_sec == 0 && setting.it_value.tv_nsec == 0)
            setting.it_value.tv_nsec = 1; // zero would disarm the timer
    }
    timerfd_settime(m_timerFd, TFD_TIMER_ABSTIME, &setting, nullptr);
#endif
}

void SteadyClock::resumeDue()
{
#ifdef Q_OS_LINUX
    quint64 expirations = 0;
    // Reading clears the descriptor's readable state; otherwise the notifier would fire again at
    // once.
    [[maybe_unused]] const auto got = ::read(m_timerFd, &expirations, sizeof expirations);
#endif
    // Take the due waiters out first: a resumed coroutine may wait again.
    std::vector<std::coroutine_handle<>> due;
    const qint64 now = nowUs();
    while (!m_waiting.empty() && m_waiting.begin()->first.first <= now) {
        due.push_back(m_waiting.begin()->second);
        m_waiting.erase(m_waiting.begin());
    }
    // Re-arming before any resume keeps the wake-up of every waiter still pending.
    armForEarliest();
    for (const auto waiter : due)
        waiter.resume();
}
