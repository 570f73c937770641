/*
 * Tracks which owner holds the drive, counting nested takes by that owner, and queues other
 * owners' retries until the count falls to zero. take and give change the count and emit changed.
 * The final give clears the holder's texts and calls handOver, which runs the queued retries in
 * order. acquire loops over turn() until the drive is free for its owner, then takes it. Test mode
 * is a separate flag with its own owner and name.
 */
#include "link/DriveHold.h"

DriveHold::~DriveHold() = default;

void DriveHold::take(Owner owner, const QString &who, const QString &what)
{
    Q_ASSERT(freeFor(owner));
    // Only a first take sets holder and name; a nested take by the same owner keeps the name but
    // overwrites what.
    if (m_count == 0 || m_holder != owner) {
        m_holder = owner;
        m_who = who;
    }
    m_what = what;
    ++m_count;
    emit changed();
}

void DriveHold::give(Owner owner)
{
    if (m_count == 0 || m_holder != owner)
        return;
    // Two takes need two gives: a count of 2 drops to 1 and returns, and only the next give frees
    // the drive.
    if (--m_count > 0)
        return;
    m_holder = nullptr;
    m_who.clear();
    m_what.clear();
    emit changed();
    handOver();
}

void DriveHold::handOver()
{
    // Each waiter that was waiting when the drive came back is asked once, in
    // order of arrival; one that cannot take it yet waits again behind the rest.
    qsizetype asked = m_waiters.size();
    // Stops as soon as a retry has taken the drive again, so later waiters stay queued.
    while (m_count == 0 && asked-- > 0 && !m_waiters.isEmpty()) {
        const Waiter next = m_waiters.takeFirst();
        next.retry();
    }
}

QString DriveHold::holderText() const
{
    if (m_count == 0)
        return QString();
    return m_what.isEmpty() ? m_who : QStringLiteral("%1 (%2)").arg(m_who, m_what);
}

bool DriveHold::othersWaiting(Owner owner) const
{
    for (const Waiter &waiter : m_waiters) {
        if (waiter.owner != owner)
            return true;
    }
    return false;
}

void DriveHold::waitTurn(Owner owner, std::function<void()> retry)
{
    m_waiters.append({owner, std::move(retry)});
}

QCoro::Task<> DriveHold::acquire(Owner owner, QString who, QString what)
{
    while (!freeFor(owner))
        co_await turn(owner);
    take(owner, who, what);
}

void DriveHold::forget(Owner owner)
{
    m_waiters.removeIf([owner](const Waiter &waiter) { return waiter.owner == owner; });
    if (m_testMode && m_testModeOwner == owner)
        m_testModeOwner = nullptr; // nobody can end it now but a confirmed 2 <- 0
    if (m_count > 0 && m_holder == owner) {
        // Setting the count to 1 lets one give release every nested hold and hand the drive on.
        m_count = 1;
        give(owner);
    }
}

void DriveHold::enterTestMode(Owner owner, const QString &who)
{
    m_testMode = true;
    m_testModeOwner = owner;
    m_testModeWho = who;
    emit changed();
}

void DriveHold::leaveTestMode()
{
    if (!m_testMode)
        return;
    m_testMode = false;
    m_testModeOwner = nullptr;
    emit changed();
}

QString DriveHold::testModeText() const
{
    if (!m_testMode)
        return QString();
    const QString who = m_testModeWho.isEmpty() ? QStringLiteral("Current Tuning") : m_testModeWho;
    if (!m_testModeOwner)
        return QStringLiteral("the drive may still be in test mode: %1 closed without the drive confirming that it "
                              "left it (registers 5-204 read as the step capture). Open %1 and close it again.")
            .arg(who);
    return QStringLiteral("%1 holds the drive in test mode (registers 5-204 read as its step capture until %1 is closed)")
        .arg(who);
}
