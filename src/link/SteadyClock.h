#pragma once

#include "link/Clock.h"

#include <QObject>

#include <coroutine>
#include <map>
#include <utility>

class QSocketNotifier;

// Monotonic wall clock. On Linux a wait ends on a timer file descriptor armed
// for the exact microsecond and watched by the event loop, so waitMs(n) ends
// within tens of microseconds of n ms; the event loop's own timers round to
// whole milliseconds and would add most of a millisecond to every wait.
// Elsewhere waits are precise single-shot timers.
class SteadyClock final : public QObject, public Clock {
    Q_OBJECT
public:
    SteadyClock();
    ~SteadyClock() override;

    qint64 nowMs() const override;
    qint64 nowUs() const override;
    QCoro::Task<> sleepFor(int ms) override;
    QCoro::Task<> sleepUntilUs(qint64 deadlineUs) override;

private:
    struct DeadlineAwaiter {
        SteadyClock &clock;
        qint64 deadlineUs;
        bool await_ready() const noexcept { return clock.nowUs() >= deadlineUs; }
        void await_suspend(std::coroutine_handle<> waiter);
        void await_resume() const noexcept {}
    };

    void armForEarliest();
    void resumeDue();

    qint64 m_originNs = 0;
    int m_timerFd = -1;
    QSocketNotifier *m_notifier = nullptr;
    quint64 m_sequence = 0;
    std::multimap<std::pair<qint64, quint64>, std::coroutine_handle<>> m_waiting;
};
