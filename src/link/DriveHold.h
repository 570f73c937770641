#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <coroutine>
#include <functional>
#include <memory>
#include <utility>

// The drive held by one window (or the program) for a whole operation: above
// the line lock, which holds the line for one exchange, so that the writes of
// one window's Start and another window's Write RAM never interleave.
//
// An owner is any stable address (a window's gate, the support bundle's
// commands). One owner may hold the drive several times at once (a window's
// operations that run beside each other); the drive is free again when its
// last one gives it back. Whoever waits is handed the drive in order of
// arrival, at the moment it is given back.
//
// It also knows when the drive is in test mode: from the request 2 <- 1 until
// 2 <- 0 has been confirmed registers 5-204 read as the step capture, so no
// owner but the one that entered test mode may read or write them.
class DriveHold final : public QObject {
    Q_OBJECT
public:
    using Owner = const void *;

    explicit DriveHold(QObject *parent = nullptr) : QObject(parent) {}
    ~DriveHold() override;

    // No other owner holds the drive.
    bool freeFor(Owner owner) const { return m_count == 0 || m_holder == owner; }
    bool isHeld() const { return m_count > 0; }
    Owner holder() const { return m_count > 0 ? m_holder : nullptr; }
    // `who` names the owner for the words of those who wait ("Current
    // Tuning"), `what` its operation ("Start"). The drive must be free for it.
    void take(Owner owner, const QString &who, const QString &what);
    void give(Owner owner);
    // Who holds the drive, for the word of a window that waits: "Current Tuning (Start)".
    QString holderText() const;

    // Called once, in order of arrival, when the drive is given back (it may
    // be taken by an earlier waiter by then: ask freeFor() again).
    void waitTurn(Owner owner, std::function<void()> retry);
    // Another owner waits for the drive.
    bool othersWaiting(Owner owner) const;
    // A coroutine's form of waitTurn: resumes when the drive is given back.
    // It lives in the waiting coroutine's frame: a frame destroyed while it
    // waits is not resumed when the turn comes.
    struct Turn {
        Turn(DriveHold &h, Owner o) : hold(h), owner(o) {}
        Turn(Turn &&) = default;
        Turn &operator=(Turn &&) = delete;
        ~Turn()
        {
            if (waiting)
                *waiting = {};
        }
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter)
        {
            *waiting = waiter;
            hold.waitTurn(owner, [w = waiting] {
                if (*w)
                    std::exchange(*w, {}).resume();
            });
        }
        void await_resume() const noexcept {}
        DriveHold &hold;
        Owner owner;
        std::shared_ptr<std::coroutine_handle<>> waiting = std::make_shared<std::coroutine_handle<>>();
    };
    Turn turn(Owner owner) { return Turn(*this, owner); }
    // Waits until the drive is free for the owner, then takes it.
    QCoro::Task<> acquire(Owner owner, QString who, QString what);
    // Gives the drive back when it goes, unless handed back before.
    class Lease {
    public:
        Lease(DriveHold &hold, Owner owner) : m_hold(&hold), m_owner(owner) {}
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;
        ~Lease() { giveBack(); }
        void giveBack()
        {
            if (auto *hold = std::exchange(m_hold, nullptr))
                hold->give(m_owner);
        }

    private:
        DriveHold *m_hold;
        Owner m_owner;
    };
    // The owner goes: its waits are dropped.
    void forget(Owner owner);

    // Test mode: entered before the request 2 <- 1 goes out (a lost reply may
    // hide that the drive took it), left when 2 <- 0 is confirmed.
    void enterTestMode(Owner owner, const QString &who);
    void leaveTestMode();
    bool inTestMode() const { return m_testMode; }
    // Test mode held by another owner (or by a window gone without confirming its end).
    bool testModeBlocks(Owner owner) const { return m_testMode && m_testModeOwner != owner; }
    // Why registers 5-204 cannot be used now.
    QString testModeText() const;

signals:
    // Taken, given back, or test mode entered or left.
    void changed();

private:
    struct Waiter {
        Owner owner;
        std::function<void()> retry;
    };
    void handOver();

    Owner m_holder = nullptr;
    int m_count = 0;
    QString m_who;
    QString m_what;
    QList<Waiter> m_waiters;
    bool m_testMode = false;
    Owner m_testModeOwner = nullptr;
    QString m_testModeWho;
};
