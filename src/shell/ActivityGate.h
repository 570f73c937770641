#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <optional>

class DriveHold;
class QCloseEvent;
class QLabel;
class QWidget;

// What a drive window (or Com Config) is doing, decided in one place so the
// window never disagrees with the drive: the operations that run, what a
// second user action does meanwhile, and whether a close goes now, waits for
// the running operations or is refused. A window declares its actions and a
// table of answers once; its handlers begin their work through the gate and
// end it through a guard, so no path can forget to end an operation.
//
// An action that is refused is visible: the controls bound to it are disabled
// while it would be refused.
//
// Across windows (setDriveHold): every action that uses the drive holds it
// (DriveHold) while it runs, so the operations of two windows, or of a window
// and the program, never interleave their exchanges. An action that finds
// the drive held by another owner waits for it, queued as the table queues
// it, and the window says so in its notice ("Start waits: ... holds the
// drive."); one that cannot wait (tryBegin) is refused with a word in the
// notice. While another window holds the drive in test mode, the window's
// actions that use the drive are refused, the Stops excepted, and the notice
// says why. A window's own running operations keep the drive: its queued
// actions run before another owner's.
class ActivityGate : public QObject {
    Q_OBJECT
public:
    using Action = int; // the window's own numbers
    // The window's last step before it goes (setClosingStep), while it runs.
    static constexpr Action closingStep = -1;

    enum class Phase {
        Loading, // the first operation (the load) runs
        Idle,
        Running,
        Closing, // a close was decided: it waits for the running operations or runs its last step
        Failed,  // an exchange gave up: the window takes nothing more but a close
    };
    // What a user action does while an operation runs.
    enum class Meanwhile {
        Run,    // at once, beside it (the line queues the exchanges)
        Queue,  // once the running operation has ended
        Refuse, // not at all: its controls are disabled meanwhile
        Cancel, // ends the running one at its next step, then runs
    };
    // What a close does while an operation runs.
    enum class CloseWhile {
        Defer,  // the window closes once the operation has ended
        Refuse, // the close is refused (and announced as possible again at the end)
        Cancel, // the operation ends at its next step, then the window closes
    };

    struct ActionRule {
        QString name;
        CloseWhile close = CloseWhile::Defer;
        // What this action does while each other action runs; unlisted: `otherwise`.
        std::map<Action, Meanwhile> whileRunning;
        Meanwhile otherwise = Meanwhile::Refuse;
        bool load = false; // the window's load: the phase is Loading while it runs
        // A Stop: once asked for, it is never dropped. A failure keeps it in
        // the queue and a close waits for it before anything is decided; it
        // still waits its turn behind the running operations as the table says.
        bool mustRun = false;
        // Uses the drive: it holds the drive while it runs, and waits while
        // another window or the program holds it.
        bool drive = true;
    };

    // Ends its operation when destroyed; movable, so a coroutine keeps it to its end.
    class Guard {
    public:
        Guard() = default;
        Guard(ActivityGate *gate, int id);
        Guard(Guard &&other) noexcept;
        Guard &operator=(Guard &&other) noexcept;
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;
        ~Guard();

        bool active() const { return m_gate && m_id >= 0; }
        // A close or a cancelling action asked this operation to end at its next step.
        bool cancelled() const;
        void end();

    private:
        QPointer<ActivityGate> m_gate;
        int m_id = -1;
    };

    explicit ActivityGate(QWidget *window);
    ~ActivityGate() override;

    void declare(Action action, ActionRule rule);
    // Takes part in the holding of the drive across windows; `ownsTestMode`:
    // the window that puts the drive into test mode (its actions run there).
    void setDriveHold(DriveHold *hold, bool ownsTestMode = false);
    // The word the window shows while an action waits for the drive or is
    // refused because of it; empty when none.
    QString driveNotice() const;
    QString name(Action action) const;

    // The control is enabled exactly while its action would not be refused
    // (and the window has not failed).
    void bind(QWidget *control, Action action);

    // A user action: starts it now, queues it or refuses it, as the table says.
    // `start` receives the operation's guard when it may run.
    using Start = std::function<void(Guard)>;
    enum class Answer { Started, Queued, Refused };
    Answer request(Action action, Start start);
    // The same for a caller that waits for the operation: a guard when it may
    // run now, none when it would be queued or refused (it is not queued).
    std::optional<Guard> tryBegin(Action action);
    // The same, but an action that only the drive keeps from running
    // (another window or the program holds it) waits for its turn, queued
    // like a requested action; none when refused or dropped meanwhile.
    QCoro::Task<std::optional<Guard>> tryBeginWhenFree(Action action);
    // An operation the window starts itself (the load): refused only when
    // the window is closing or has failed; it waits its turn at the drive.
    QCoro::Task<std::optional<Guard>> beginWhenFree(Action action);

    Phase phase() const;
    bool isRunning(Action action) const;
    bool isQueued(Action action) const;
    bool anyRunning() const { return !m_running.empty(); }
    int runningCount() const { return int(m_running.size()); }
    bool wouldRefuse(Action action) const;
    QStringList runningNames() const;

    // An exchange gave up: nothing but a close is taken from now on.
    void fail();
    bool failed() const { return m_failed; }

    // A documented latch that refuses one close (the error trace's `busy`):
    // a close that finds it held only releases it, unless an operation that
    // a close cancels runs, which then ends and takes the window with it.
    void holdClose() { m_closeHeld = true; }
    void releaseCloseHold() { m_closeHeld = false; }
    bool closeHeld() const { return m_closeHeld; }

    // Runs before a close is decided when `wanted` says so (a message that
    // must be seen first); without it a close is decided at once.
    void setBeforeClose(std::function<bool()> wanted, std::function<QCoro::Task<>()> step)
    {
        m_beforeCloseWanted = std::move(wanted);
        m_beforeClose = std::move(step);
    }
    // The window's last exchange once the close is decided; the window goes
    // when it ends, whatever its outcome.
    void setClosingStep(std::function<QCoro::Task<>()> step) { m_closingStep = std::move(step); }
    // Runs when the close has been accepted, just before the window goes.
    void setOnClosed(std::function<void()> done) { m_onClosed = std::move(done); }

    // The window's closeEvent hands its event here. A close that finds a
    // must-run action running or queued waits until it has ended, then goes
    // through the whole close (the step before the decision included) afresh.
    void handleClose(QCloseEvent *event);
    bool closeRequested() const { return m_closeRequested; }

signals:
    // The running or queued operations, the phase or the bound controls changed.
    void changed();
    // An operation (or the closing step) has ended.
    void ended(ActivityGate::Action action);
    // The last running operation has ended and nothing is queued.
    void idle();
    void refused(ActivityGate::Action action);

private:
    struct Running {
        int id;
        Action action;
        bool cancelled = false;
        bool holdsDrive = false;
    };
    struct Queued {
        Action action;
        Start start;
        std::function<void()> dropped; // told when it will never start
        bool own = false;              // the window's own (begin): refused only by a failure or a close
    };
    enum class Decision { Now, Deferred, Refused };

    Meanwhile answerFor(Action action) const;
    Meanwhile tableAnswer(Action action) const;
    bool usesDrive(Action action) const;
    bool driveBlocked(Action action) const;
    bool testModeBlocked(Action action) const;
    bool mayStartQueued(const Queued &queued) const;
    bool dropsQueued(const Queued &queued) const;
    void waitForDrive();
    void refuse(Action action);
    void dropQueued(const std::function<bool(const Queued &)> &which);
    QCoro::Task<std::optional<Guard>> whenFree(Action action, bool own);
    void updateNotice();
    void makeNotice();
    bool mustRun(Action action) const;
    bool mustRunPending() const;
    void continueClose(QCloseEvent *event);
    void dropQueuedUnlessMustRun();
    int startOperation(Action action);
    void endOperation(int id);
    bool cancelledOperation(int id) const;
    void runQueued();
    void updateControls();
    Decision decideClose();
    QCoro::Task<> closeAfterStep();
    void carryOut(Decision decision, QCloseEvent *event);
    QCoro::Task<> finishClose();
    void approveClose();
    void announceIfClosable();

    QPointer<QWidget> m_window;
    std::map<Action, ActionRule> m_rules;
    QList<Running> m_running;
    QList<Queued> m_queued;
    QList<std::pair<QPointer<QWidget>, Action>> m_bound;
    int m_nextId = 0;
    bool m_runningQueued = false;
    bool m_failed = false;
    bool m_closeHeld = false;

    bool m_closeRequested = false; // a close is decided and waits or runs its last step
    bool m_closeDeciding = false;  // the step before the decision runs
    bool m_closeApproved = false;  // the next close event is carried out
    bool m_closeFinishing = false; // the closing step runs
    bool m_inCloseEvent = false;   // a close event is being handled
    bool m_closeRefused = false;   // refused: announce when a close would succeed
    bool m_closeWaiting = false;   // a close waits for a must-run action to end
    std::function<bool()> m_beforeCloseWanted;
    std::function<QCoro::Task<>()> m_beforeClose;
    std::function<QCoro::Task<>()> m_closingStep;
    std::function<void()> m_onClosed;

    DriveHold *m_hold = nullptr;
    bool m_ownsTestMode = false;
    bool m_waitingForDrive = false; // a turn at the drive is asked for
    QString m_refusal;              // why an action was refused, until the drive changes hands
    QLabel *m_notice = nullptr;
};
