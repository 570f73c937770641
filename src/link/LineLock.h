#pragma once

#include <coroutine>
#include <deque>

// One exchange on the line at a time. An exchange holds the line from its
// first byte until its caller has taken what it needs from the reply; one
// started meanwhile waits, in arrival order, and is handed the line directly.
class LineLock {
public:
    class Lease {
    public:
        Lease() = default;
        explicit Lease(LineLock *lock) : m_lock(lock) {}
        Lease(Lease &&other) noexcept : m_lock(other.m_lock) { other.m_lock = nullptr; }
        Lease &operator=(Lease &&other) noexcept
        {
            if (this != &other) {
                release();
                m_lock = other.m_lock;
                other.m_lock = nullptr;
            }
            return *this;
        }
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;
        ~Lease() { release(); }

        void release()
        {
            if (auto *lock = m_lock) {
                m_lock = nullptr;
                lock->handOver();
            }
        }

    private:
        LineLock *m_lock = nullptr;
    };

    struct Awaiter {
        LineLock &lock;
        bool await_ready() noexcept
        {
            if (lock.m_held)
                return false;
            lock.m_held = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> waiter) { lock.m_waiters.push_back(waiter); }
        Lease await_resume() noexcept { return Lease(&lock); }
    };

    // co_await lock.acquire() yields a Lease; the line is free again when the
    // lease is released or destroyed.
    Awaiter acquire() { return Awaiter{*this}; }
    bool isHeld() const { return m_held; }
    int waiting() const { return int(m_waiters.size()); }

private:
    void handOver()
    {
        if (m_waiters.empty()) {
            m_held = false;
            return;
        }
        const auto next = m_waiters.front();
        m_waiters.pop_front();
        next.resume(); // the line stays held: it passes straight to the next exchange
    }

    bool m_held = false;
    std::deque<std::coroutine_handle<>> m_waiters;
};
