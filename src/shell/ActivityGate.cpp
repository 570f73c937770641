/*
 * Decides, for one window, whether each declared action starts, waits in a queue, cancels what
 * runs or is refused, and tracks each running operation by id until its Guard ends it. Actions
 * that use the drive also go through a shared DriveHold: they take it when started, wait their
 * turn while another holder has it, and are refused while test mode blocks them. endOperation is
 * the hub: it gives the drive back, starts queued entries through runQueued and moves a pending
 * close forward. A close passes through handleClose, continueClose, an optional step before
 * closing, decideClose and carryOut, then finishClose and approveClose, which close the host again
 * so that handleClose accepts.
 */
#include "shell/ActivityGate.h"

#include "link/DriveHold.h"
#include "shell/ChildWindowFrame.h"
#include "shell/ProgramFocusMove.h"

#include <QCloseEvent>
#include <QLabel>
#include <QScopeGuard>
#include <QWidget>

#include <algorithm>
#include <coroutine>
#include <memory>

namespace {
// A coroutine waiting for its turn at the gate: resumed with its guard, or
// without one when its turn will never come.
struct TurnState {
    // Filled by the queued entry's start callback; it stays empty when the entry is dropped, so
    // the awaiting coroutine gets nullopt.
    std::optional<ActivityGate::Guard> guard;
    // Set before any resume, so an await reached after the turn has already come does not suspend
    // (await_ready).
    bool done = false;
    std::coroutine_handle<> waiter;
    void finish()
    {
        done = true;
        // The handle is taken out before resuming, so the coroutine is resumed at most once.
        if (waiter)
            std::exchange(waiter, {}).resume();
    }
};
// The awaiter lives in the waiting coroutine's frame: when that frame is
// destroyed while it waits (its window went), the turn must not resume it.
struct TurnAwaiter {
    explicit TurnAwaiter(std::shared_ptr<TurnState> s) : state(std::move(s)) {}
    TurnAwaiter(TurnAwaiter &&) = default;
    TurnAwaiter &operator=(TurnAwaiter &&) = delete;
    // Clearing the handle here keeps finish from resuming a frame that no longer exists; the
    // shared TurnState outlives this awaiter through the queued entry's callbacks.
    ~TurnAwaiter()
    {
        if (state)
            state->waiter = {};
    }
    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<> waiter) { state->waiter = waiter; }
    std::optional<ActivityGate::Guard> await_resume() { return std::move(state->guard); }
    std::shared_ptr<TurnState> state;
};
} // namespace

ActivityGate::Guard::Guard(ActivityGate *gate, int id)
    : m_gate(gate)
    , m_id(id)
{
}

// The moved-from guard is left with no gate and id -1, so its destructor ends nothing.
ActivityGate::Guard::Guard(Guard &&other) noexcept
    : m_gate(other.m_gate)
    , m_id(other.m_id)
{
    other.m_gate = nullptr;
    other.m_id = -1;
}

ActivityGate::Guard &ActivityGate::Guard::operator=(Guard &&other) noexcept
{
    // Self-assignment is skipped; otherwise the operation this guard held is ended before it takes
    // over the other's.
    if (this != &other) {
        end();
        m_gate = other.m_gate;
        m_id = other.m_id;
        other.m_gate = nullptr;
        other.m_id = -1;
    }
    return *this;
}

ActivityGate::Guard::~Guard()
{
    end();
}

bool ActivityGate::Guard::cancelled() const
{
    // A guard whose window is gone has nothing left to do either.
    return !m_gate || m_gate->cancelledOperation(m_id);
}

void ActivityGate::Guard::end()
{
    // The fields are cleared before endOperation runs, so a re-entrant end (endOperation starts
    // queued work and runs callbacks) finds this guard already ended; with no gate, nothing is
    // ended.
    if (auto *gate = m_gate.data()) {
        const int id = m_id;
        m_gate = nullptr;
        m_id = -1;
        gate->endOperation(id);
    }
}

// Parented to the window, so the gate goes with it.
ActivityGate::ActivityGate(QWidget *window)
    : QObject(window)
    , m_window(window)
{
}

ActivityGate::~ActivityGate()
{
    if (m_hold)
        m_hold->forget(this);
    m_hold = nullptr;
    // Dropping every entry resumes each coroutine waiting in whenFree with no guard.
    dropQueued([](const Queued &) { return true; });
}

void ActivityGate::setDriveHold(DriveHold *hold, bool ownsTestMode)
{
    // A null hold turns off every drive and test-mode check; ownsTestMode exempts this gate's
    // actions from test mode.
    m_hold = hold;
    m_ownsTestMode = ownsTestMode;
    if (!m_hold)
        return;
    if (m_window)
        makeNotice();
    connect(m_hold, &DriveHold::changed, this, [this] {
        // The last refusal text stays only while another holds the drive; once the drive is free
        // for this gate, it is cleared.
        if (!m_hold->isHeld() || m_hold->freeFor(this))
            m_refusal.clear();
        updateControls();
        updateNotice();
    });
    updateControls();
    // A window opened while another holds the drive in test mode says so at once.
    updateNotice();
}

bool ActivityGate::usesDrive(Action action) const
{
    if (action == closingStep)
        return true;
    const auto rule = m_rules.find(action);
    // An undeclared action counts as using the drive, and the closing step always does.
    return rule == m_rules.end() || rule->second.drive;
}

bool ActivityGate::driveBlocked(Action action) const
{
    return m_hold && usesDrive(action) && !m_hold->freeFor(this);
}

bool ActivityGate::testModeBlocked(Action action) const
{
    // mustRun actions (a Stop) and a gate that owns test mode are never blocked by it.
    return m_hold && !m_ownsTestMode && usesDrive(action) && !mustRun(action) && m_hold->testModeBlocks(this);
}

QString ActivityGate::driveNotice() const
{
    if (!m_hold)
        return QString();
    // Priority: actions queued for the drive (each named once), then the last refusal, then a
    // standing test-mode notice when any declared action uses the drive and is not mustRun.
    QStringList waiting;
    for (const Queued &queued : m_queued) {
        if (driveBlocked(queued.action) && !waiting.contains(name(queued.action)))
            waiting << name(queued.action);
    }
    if (!waiting.isEmpty())
        return tr("%1 waits: %2 holds the drive.").arg(waiting.join(QStringLiteral(", ")), m_hold->holderText());
    if (!m_refusal.isEmpty())
        return m_refusal;
    bool drive = false;
    for (const auto &[action, rule] : m_rules)
        drive = drive || (rule.drive && !rule.mustRun);
    if (drive && !m_ownsTestMode && m_hold->testModeBlocks(this))
        return tr("Not available: %1.").arg(m_hold->testModeText());
    return QString();
}

void ActivityGate::updateNotice()
{
    if (!m_window)
        return;
    const QString text = driveNotice();
    if (text.isEmpty()) {
        if (m_notice)
            m_notice->hide();
        return;
    }
    // Text that is unchanged and already visible is not laid out again.
    if (m_notice && m_notice->isVisible() && m_notice->text() == text)
        return;
    makeNotice();
    m_notice->setText(text);
    m_notice->setAccessibleName(text);
    // Spans the window's full width at its bottom edge, as tall as the wrapped text needs at that
    // width.
    const int width = m_window->width();
    const int height = m_notice->heightForWidth(width);
    m_notice->setGeometry(0, m_window->height() - height, width, height);
    m_notice->show();
    m_notice->raise();
}

void ActivityGate::makeNotice()
{
    if (!m_notice) {
        // Over the foot of the window, only while there is something to say;
        // made (and polished) before it is needed, so showing it costs little
        // while a request may be on the line.
        m_notice = new QLabel(m_window);
        m_notice->setObjectName(QStringLiteral("driveNotice"));
        m_notice->setWordWrap(true);
        m_notice->setAutoFillBackground(true);
        m_notice->setMargin(4);
        QPalette palette = m_notice->palette();
        palette.setColor(QPalette::Window, QColor(255, 255, 192));
        palette.setColor(QPalette::WindowText, Qt::black);
        m_notice->setPalette(palette);
        m_notice->setFrameShape(QFrame::Box);
        m_notice->hide();
        m_notice->ensurePolished();
    }
}

void ActivityGate::refuse(Action action)
{
    // Only a test-mode refusal, or a drive refusal of an action the table would run, leaves a
    // text; any other refusal keeps the earlier text and only emits refused.
    if (m_hold && testModeBlocked(action))
        m_refusal = tr("%1 was not started: %2.").arg(name(action), m_hold->testModeText());
    else if (driveBlocked(action) && tableAnswer(action) == Meanwhile::Run)
        m_refusal = tr("%1 was not started: %2 holds the drive.").arg(name(action), m_hold->holderText());
    updateNotice();
    emit refused(action);
}

void ActivityGate::dropQueued(const std::function<bool(const Queued &)> &which)
{
    QList<std::function<void()>> dropped;
    for (qsizetype i = 0; i < m_queued.size();) {
        if (which(m_queued[i])) {
            if (m_queued[i].dropped)
                dropped << m_queued[i].dropped;
            m_queued.removeAt(i);
        } else {
            ++i;
        }
    }
    // Told once the queue is consistent: a waiting coroutine resumes here.
    for (const auto &tell : dropped)
        tell();
}

void ActivityGate::waitForDrive()
{
    // At most one wait is asked of the hold at a time; its callback runs the queue, and runQueued
    // asks again for entries still blocked.
    if (!m_hold || m_waitingForDrive)
        return;
    m_waitingForDrive = true;
    const QPointer<ActivityGate> self(this);
    m_hold->waitTurn(this, [self] {
        if (!self)
            return;
        self->m_waitingForDrive = false;
        self->runQueued();
        self->updateControls();
        self->updateNotice();
        emit self->changed();
    });
}

void ActivityGate::declare(Action action, ActionRule rule)
{
    // Declaring an action again replaces its rule.
    m_rules[action] = std::move(rule);
}

QString ActivityGate::name(Action action) const
{
    if (action == closingStep)
        return QStringLiteral("close");
    const auto rule = m_rules.find(action);
    // An undeclared action is named by its number.
    return rule != m_rules.end() ? rule->second.name : QString::number(action);
}

void ActivityGate::bind(QWidget *control, Action action)
{
    // The control is held through a QPointer, so one that is deleted is skipped by updateControls.
    m_bound.append({QPointer<QWidget>(control), action});
    updateControls();
}

ActivityGate::Phase ActivityGate::phase() const
{
    // The order of checks sets the priority: failure beats closing and closing beats loading; one
    // running action whose rule has load gives Loading, even beside others.
    if (m_failed)
        return Phase::Failed;
    if (m_closeRequested || m_closeDeciding || m_closeWaiting)
        return Phase::Closing;
    for (const Running &running : m_running) {
        const auto rule = m_rules.find(running.action);
        if (rule != m_rules.end() && rule->second.load)
            return Phase::Loading;
    }
    return m_running.isEmpty() ? Phase::Idle : Phase::Running;
}

bool ActivityGate::isRunning(Action action) const
{
    for (const Running &running : m_running) {
        if (running.action == action)
            return true;
    }
    return false;
}

bool ActivityGate::isQueued(Action action) const
{
    for (const Queued &queued : m_queued) {
        if (queued.action == action)
            return true;
    }
    return false;
}

QStringList ActivityGate::runningNames() const
{
    QStringList names;
    for (const Running &running : m_running)
        names << name(running.action);
    return names;
}

bool ActivityGate::mustRun(Action action) const
{
    const auto rule = m_rules.find(action);
    return rule != m_rules.end() && rule->second.mustRun;
}

bool ActivityGate::mustRunPending() const
{
    // A Stop counts whether it already runs or still waits in the queue.
    for (const Running &running : m_running) {
        if (mustRun(running.action))
            return true;
    }
    for (const Queued &queued : m_queued) {
        if (mustRun(queued.action))
            return true;
    }
    return false;
}

ActivityGate::Meanwhile ActivityGate::answerFor(Action action) const
{
    // The table's refusal comes first, then test mode, then the drive: an action the table would
    // run but whose drive is held elsewhere is queued, not refused.
    const Meanwhile answer = tableAnswer(action);
    if (answer == Meanwhile::Refuse)
        return answer;
    if (testModeBlocked(action))
        return Meanwhile::Refuse;
    if (answer == Meanwhile::Run && driveBlocked(action))
        return Meanwhile::Queue;
    return answer;
}

ActivityGate::Meanwhile ActivityGate::tableAnswer(Action action) const
{
    const auto rule = m_rules.find(action);
    if (rule == m_rules.end() || m_closeRequested)
        return Meanwhile::Refuse;
    // A failure or a close not yet decided refuses everything but a Stop.
    if ((m_failed || m_closeDeciding || m_closeWaiting) && !rule->second.mustRun)
        return Meanwhile::Refuse;
    bool queue = false;
    bool cancel = false;
    // Each running action is looked up in whileRunning, falling back to otherwise; any Refuse wins
    // at once, else Cancel beats Queue beats Run, e.g. one running action answered Queue and
    // another Cancel gives Cancel.
    for (const Running &running : m_running) {
        const auto answer = rule->second.whileRunning.find(running.action);
        const Meanwhile meanwhile = answer != rule->second.whileRunning.end() ? answer->second : rule->second.otherwise;
        switch (meanwhile) {
        case Meanwhile::Refuse: return Meanwhile::Refuse;
        case Meanwhile::Queue: queue = true; break;
        case Meanwhile::Cancel: cancel = true; break;
        case Meanwhile::Run: break;
        }
    }
    if (cancel)
        return Meanwhile::Cancel;
    return queue ? Meanwhile::Queue : Meanwhile::Run;
}

bool ActivityGate::wouldRefuse(Action action) const
{
    // A queued action counts as refused, so its control stays disabled while it waits.
    return isQueued(action) || answerFor(action) == Meanwhile::Refuse;
}

ActivityGate::Answer ActivityGate::request(Action action, Start start)
{
    // An action already waiting is not asked for twice.
    if (isQueued(action)) {
        refuse(action);
        return Answer::Refused;
    }
    switch (answerFor(action)) {
    case Meanwhile::Run: {
        const int id = startOperation(action);
        start(Guard(this, id));
        return Answer::Started;
    }
    case Meanwhile::Cancel: {
        // Only running actions whose own whileRunning entry says Cancel are marked; the request
        // waits in the queue and starts from runQueued once they have ended. The rule exists here,
        // because an undeclared action was refused.
        const auto &table = m_rules[action].whileRunning;
        for (Running &running : m_running) {
            const auto answer = table.find(running.action);
            if (answer != table.end() && answer->second == Meanwhile::Cancel)
                running.cancelled = true;
        }
        m_queued.append({action, std::move(start), {}, false});
        updateControls();
        emit changed();
        return Answer::Queued;
    }
    case Meanwhile::Queue:
        m_queued.append({action, std::move(start), {}, false});
        // A turn at the drive is asked for only when the drive is the reason; otherwise the entry
        // waits for this window's operations to end.
        if (driveBlocked(action))
            waitForDrive();
        updateControls();
        updateNotice();
        emit changed();
        return Answer::Queued;
    case Meanwhile::Refuse:
        break;
    }
    refuse(action);
    return Answer::Refused;
}

std::optional<ActivityGate::Guard> ActivityGate::tryBegin(Action action)
{
    // Never queues: anything but an immediate Run is refused, and the caller holds the returned
    // guard.
    if (isQueued(action) || answerFor(action) != Meanwhile::Run) {
        refuse(action);
        return std::nullopt;
    }
    return Guard(this, startOperation(action));
}

QCoro::Task<std::optional<ActivityGate::Guard>> ActivityGate::tryBeginWhenFree(Action action)
{
    return whenFree(action, false);
}

QCoro::Task<std::optional<ActivityGate::Guard>> ActivityGate::beginWhenFree(Action action)
{
    return whenFree(action, true);
}

QCoro::Task<std::optional<ActivityGate::Guard>> ActivityGate::whenFree(Action action, bool own)
{
    // With own (beginWhenFree), the table and test mode are skipped and only a failure or a
    // requested close gives up, without a refusal; otherwise any answer but Run is refused, so
    // only the drive is ever waited for.
    if (own) {
        if (m_failed || m_closeRequested)
            co_return std::nullopt;
    } else if (isQueued(action) || tableAnswer(action) != Meanwhile::Run || testModeBlocked(action)) {
        refuse(action);
        co_return std::nullopt;
    }
    // With the drive free, the guard is returned without suspending.
    if (!driveBlocked(action))
        co_return Guard(this, startOperation(action));
    auto state = std::make_shared<TurnState>();
    Queued waiting;
    waiting.action = action;
    // The queued entry resumes this coroutine through the shared state: start hands over the
    // guard, dropped resumes it with none.
    waiting.start = [state](Guard guard) {
        state->guard = std::move(guard);
        state->finish();
    };
    waiting.dropped = [state] { state->finish(); };
    waiting.own = own;
    m_queued.append(std::move(waiting));
    waitForDrive();
    updateControls();
    updateNotice();
    emit changed();
    // The awaiter lives in this frame; if the frame is destroyed first, the turn resumes nothing.
    std::optional<Guard> guard = co_await TurnAwaiter(state);
    co_return guard;
}

int ActivityGate::startOperation(Action action)
{
    // Ids only grow, so an ended id is never reused and cancelledOperation keeps answering true
    // for it.
    const int id = m_nextId++;
    const bool holds = m_hold && usesDrive(action);
    // The hold learns the window title and the action's name.
    if (holds)
        m_hold->take(this, m_window ? m_window->windowTitle().trimmed() : QString(), name(action));
    m_running.append({id, action, false, holds});
    updateControls();
    updateNotice();
    emit changed();
    return id;
}

bool ActivityGate::cancelledOperation(int id) const
{
    for (const Running &running : m_running) {
        if (running.id == id)
            return running.cancelled;
    }
    // An id no longer running counts as cancelled.
    return true;
}

void ActivityGate::endOperation(int id)
{
    // An id that is not found leaves closingStep as the action given to the ended signal.
    Action action = closingStep;
    bool heldDrive = false;
    for (qsizetype i = 0; i < m_running.size(); ++i) {
        if (m_running[i].id == id) {
            action = m_running[i].action;
            heldDrive = m_running[i].holdsDrive;
            m_running.removeAt(i);
            break;
        }
    }
    // The drive goes back once the window's own queued actions (and a
    // closing step) have taken their turn, unless another window or the
    // program waits for it: then it goes first, so a window that keeps
    // queueing entries cannot starve it.
    auto giveBack = qScopeGuard([hold = heldDrive ? m_hold : nullptr, owner = static_cast<const void *>(this)] {
        if (hold)
            hold->give(owner);
    });
    // The drive goes back at once only when no other running operation still holds it and someone
    // else waits; otherwise the scope guard gives it back on return, after runQueued has started
    // queued entries.
    const bool lastOnDrive = std::none_of(m_running.cbegin(), m_running.cend(),
                                          [](const Running &running) { return running.holdsDrive; });
    if (heldDrive && lastOnDrive && m_hold->othersWaiting(this)) {
        giveBack.dismiss();
        m_hold->give(this);
    }
    emit ended(action);
    // While closing, queued entries are not run; the close finishes when the last operation ends,
    // and m_closeFinishing stops the closing step's own end from starting finishClose again.
    if (m_closeRequested) {
        if (m_running.isEmpty() && !m_closeFinishing)
            finishClose();
        return;
    }
    runQueued();
    if (m_closeWaiting && !mustRunPending()) {
        // The Stop the close waited for has ended: the close goes on.
        m_closeWaiting = false;
        continueClose(nullptr);
        if (m_closeRequested)
            return;
    }
    updateControls();
    emit changed();
    announceIfClosable();
    // idle is emitted only when nothing runs and nothing waits.
    if (m_running.isEmpty() && m_queued.isEmpty())
        emit idle();
}

bool ActivityGate::mayStartQueued(const Queued &queued) const
{
    // An own entry waits only for the drive; any other must get Run from the full answer again,
    // since what runs may have changed while it waited.
    if (queued.own)
        return !m_failed && !m_closeRequested && !driveBlocked(queued.action);
    return answerFor(queued.action) == Meanwhile::Run;
}

bool ActivityGate::dropsQueued(const Queued &queued) const
{
    // A Stop is never dropped.
    if (mustRun(queued.action))
        return false;
    // On failure or close, own entries go, and others go when they would be refused.
    if (m_failed || m_closeRequested)
        return queued.own || answerFor(queued.action) == Meanwhile::Refuse;
    // Test mode came while it waited: it would read or write the capture.
    return !queued.own && testModeBlocked(queued.action);
}

void ActivityGate::runQueued()
{
    // An operation started here may end at once and come back here.
    if (m_runningQueued)
        return;
    m_runningQueued = true;
    bool started = true;
    // Each pass handles the first entry that is dropped or can start, then scans again from the
    // front, because a start or drop callback may change the queue; the loop ends after a pass
    // that changes nothing.
    while (started) {
        started = false;
        for (qsizetype i = 0; i < m_queued.size(); ++i) {
            if (dropsQueued(m_queued[i])) {
                const Action action = m_queued[i].action;
                // A drop caused by test mode is reported through refuse; drops caused by failure
                // or close are silent.
                const bool testMode = testModeBlocked(action) && !m_failed && !m_closeRequested;
                Queued gone = m_queued.takeAt(i);
                if (testMode)
                    refuse(action);
                if (gone.dropped)
                    gone.dropped();
                started = true;
                break;
            }
            if (!mayStartQueued(m_queued[i]))
                continue;
            Queued next = m_queued.takeAt(i);
            const int id = startOperation(next.action);
            next.start(Guard(this, id));
            started = true;
            break;
        }
    }
    m_runningQueued = false;
    // Entries still blocked by the drive ask for a turn; waitForDrive asks only once.
    for (const Queued &queued : std::as_const(m_queued)) {
        if (driveBlocked(queued.action))
            waitForDrive();
    }
}

void ActivityGate::dropQueuedUnlessMustRun()
{
    dropQueued([this](const Queued &queued) { return !mustRun(queued.action); });
}

void ActivityGate::fail()
{
    // After a failure only mustRun actions stay queued or are admitted, and a close no longer
    // refuses for CloseWhile::Refuse actions.
    m_failed = true;
    dropQueuedUnlessMustRun();
    updateControls();
    emit changed();
    announceIfClosable();
}

void ActivityGate::updateControls()
{
    // Disabling a control that has the focus moves the focus: not the user's move.
    const ProgramFocusMove programMove;
    for (const auto &[control, action] : std::as_const(m_bound)) {
        if (control)
            control->setEnabled(!wouldRefuse(action));
    }
}

ActivityGate::Decision ActivityGate::decideClose()
{
    // m_closeHeld is a latch for one close: that close cancels CloseWhile::Cancel operations and
    // is deferred if there were any, otherwise refused; either way the latch is released.
    if (m_closeHeld) {
        m_closeHeld = false;
        bool cancelling = false;
        for (Running &running : m_running) {
            if (m_rules[running.action].close == CloseWhile::Cancel) {
                running.cancelled = true;
                cancelling = true;
            }
        }
        return cancelling ? Decision::Deferred : Decision::Refused;
    }
    if (m_running.isEmpty())
        return Decision::Now;
    // A failed window ignores CloseWhile::Refuse: a running Refuse action refuses the close, but
    // after fail the close is deferred until that action ends.
    if (!m_failed) {
        for (const Running &running : m_running) {
            if (m_rules[running.action].close == CloseWhile::Refuse)
                return Decision::Refused;
        }
    }
    for (Running &running : m_running) {
        if (m_rules[running.action].close == CloseWhile::Cancel)
            running.cancelled = true;
    }
    // Deferred: endOperation finishes the close once the last running operation ends.
    return Decision::Deferred;
}

void ActivityGate::handleClose(QCloseEvent *event)
{
    // Tells approveClose that it is called from inside this event.
    m_inCloseEvent = true;
    const auto done = qScopeGuard([this] { m_inCloseEvent = false; });
    if (m_closeApproved) {
        // Carried out: a window shown again (one without a frame) starts afresh.
        m_closeApproved = false;
        m_closeRequested = false;
        m_closeFinishing = false;
        event->accept();
        if (m_onClosed)
            m_onClosed();
        return;
    }
    // While a close waits for a Stop, further closes are ignored.
    if (m_closeWaiting) {
        event->ignore();
        return;
    }
    if (m_closeRequested || m_closeDeciding) {
        // Asked again while only operations a close ends are still finishing
        // their step (a blink pass in its wait): the window goes now.
        bool onlyEnding = m_closeRequested && !m_closeFinishing && !m_closingStep;
        for (const Running &running : std::as_const(m_running))
            onlyEnding = onlyEnding && running.cancelled && m_rules[running.action].close == CloseWhile::Cancel;
        if (onlyEnding) {
            m_closeRequested = false;
            event->accept();
            if (m_onClosed)
                m_onClosed();
            return;
        }
        event->ignore();
        return;
    }
    continueClose(event);
}

void ActivityGate::continueClose(QCloseEvent *event)
{
    // A running or queued mustRun action finishes first; endOperation then continues the close
    // with no event.
    if (mustRunPending()) {
        if (event)
            event->ignore();
        m_closeWaiting = true;
        updateControls();
        emit changed();
        return;
    }
    // The event is ignored and the step before closing runs as a coroutine; closeAfterStep then
    // decides without an event.
    if (m_beforeClose && m_beforeCloseWanted && m_beforeCloseWanted()) {
        if (event)
            event->ignore();
        closeAfterStep();
        return;
    }
    carryOut(decideClose(), event);
}

void ActivityGate::carryOut(Decision decision, QCloseEvent *event)
{
    switch (decision) {
    case Decision::Now:
        // Nothing left to do: the window goes with this very event.
        if (event && !m_closingStep) {
            event->accept();
            if (m_onClosed)
                m_onClosed();
            return;
        }
        // A closing step cannot run inside the event: the event is ignored, and finishClose runs
        // the step and then closes the host.
        if (event)
            event->ignore();
        m_closeRequested = true;
        // Dropping the queue resumes any coroutine waiting in whenFree with no guard.
        dropQueued([](const Queued &) { return true; });
        updateControls();
        emit changed();
        finishClose();
        return;
    case Decision::Deferred:
        // The window stays until the running operations end.
        if (event)
            event->ignore();
        m_closeRequested = true;
        dropQueued([](const Queued &) { return true; });
        updateControls();
        emit changed();
        return;
    case Decision::Refused:
        if (event)
            event->ignore();
        // m_closeRefused lets announceIfClosable tell the frame once the window can close after
        // all.
        m_closeRefused = true;
        updateControls();
        emit changed();
        // A refusal that only released the latch: the next close succeeds.
        QMetaObject::invokeMethod(this, &ActivityGate::announceIfClosable, Qt::QueuedConnection);
        return;
    }
}

QCoro::Task<> ActivityGate::closeAfterStep()
{
    QPointer<ActivityGate> self(this);
    m_closeDeciding = true;
    updateControls();
    // A copy is awaited, so the running step is not touched if m_beforeClose is replaced
    // meanwhile.
    const auto step = m_beforeClose;
    co_await step();
    if (!self)
        co_return;
    m_closeDeciding = false;
    // The close event was answered already: the window closes through its host.
    // A Stop given while the step ran comes first.
    if (mustRunPending()) {
        m_closeWaiting = true;
        updateControls();
        emit changed();
        co_return;
    }
    carryOut(decideClose(), nullptr);
}

QCoro::Task<> ActivityGate::finishClose()
{
    QPointer<ActivityGate> self(this);
    // Set first, so the closing step's own endOperation does not start finishClose again.
    m_closeFinishing = true;
    if (m_closingStep) {
        // The last step waits its turn at the drive like any operation.
        while (driveBlocked(closingStep)) {
            co_await m_hold->turn(this);
            if (!self)
                co_return;
        }
        // The step's guard ends at the close of this block, before approveClose, so the step's use
        // of the drive ends first.
        Guard step(this, startOperation(closingStep));
        const auto run = m_closingStep;
        co_await run();
        if (!self)
            co_return;
    }
    approveClose();
}

void ActivityGate::approveClose()
{
    // On the next close, handleClose accepts because of this flag and resets the close state.
    m_closeApproved = true;
    // A window refuses to close twice at once: within the close that led to
    // this decision, the close is carried out from the event loop.
    if (m_inCloseEvent) {
        QMetaObject::invokeMethod(
            this, [this] { ChildWindowFrame::closeHost(m_window); }, Qt::QueuedConnection);
        return;
    }
    ChildWindowFrame::closeHost(m_window);
}

void ActivityGate::announceIfClosable()
{
    // Only after a refused close, and not while a close is under way or the latch is set.
    if (!m_closeRefused || m_closeRequested || m_closeHeld)
        return;
    if (!m_failed) {
        for (const Running &running : m_running) {
            if (m_rules[running.action].close == CloseWhile::Refuse)
                return;
        }
    }
    m_closeRefused = false;
    ChildWindowFrame::announceReadyToClose(m_window);
}
