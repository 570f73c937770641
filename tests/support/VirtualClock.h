#pragma once

#include "link/Clock.h"

#include <QCoroTask>
#include <coroutine>
#include <functional>
#include <map>
#include <utility>

// A clock that stands still until the test advances it. Waits and scheduled
// actions complete in time order, inside advance(), so tests are instant and
// deterministic.
class VirtualClock final : public Clock {
public:
    qint64 nowMs() const override { return m_now; }
    QCoro::Task<> sleepFor(int ms) override;

    // Runs fn when the clock reaches atMs (at once if that has passed).
    void schedule(qint64 atMs, std::function<void()> fn);

    // Moves time forward ms milliseconds, one at a time.
    void advance(qint64 ms);

    // Advances until the task is ready; gives up after limitMs of virtual time.
    template<typename Task>
    bool runUntilReady(const Task &task, qint64 limitMs = 600000)
    {
        const qint64 end = m_now + limitMs;
        while (!task.isReady() && m_now < end)
            advance(1);
        return task.isReady();
    }

    // Runs a task to its end in virtual time and returns its result.
    template<typename T>
    T finish(QCoro::Task<T> &task, qint64 limitMs = 600000)
    {
        if (!runUntilReady(task, limitMs))
            qFatal("task did not finish within %lld ms of virtual time", limitMs);
        return task.operator co_await().await_resume();
    }

    int pendingWaits() const { return int(m_due.size()); }

private:
    struct SleepAwaiter {
        VirtualClock &clock;
        qint64 deadline;
        bool await_ready() const noexcept { return deadline <= clock.m_now; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            clock.m_due.emplace(std::make_pair(deadline, clock.m_sequence++), [handle] { handle.resume(); });
        }
        void await_resume() const noexcept {}
    };

    void runDue();

    qint64 m_now = 0;
    quint64 m_sequence = 0;
    std::multimap<std::pair<qint64, quint64>, std::function<void()>> m_due;
};
