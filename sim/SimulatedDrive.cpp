/*
 * Serves the RtuSlave over a pseudo-terminal inside the Qt event loop. A socket notifier hands
 * read bytes to the slave; the returned plans are placed by m_line as time-stamped bytes queued in
 * m_outgoing, and a precise alarm writes each byte once it is due. Queue times count on m_clock,
 * while records are stamped with monotonicUs so tests can compare them with their own readings.
 * When recording, each queued byte carries its ReplyRecord index, and writes are logged there as
 * the terminal accepts them. close tears this down for start, stop, vanish and the destructor.
 */
#include "SimulatedDrive.h"

#include "ReplyPlan.h"
#include "WireTiming.h"

#include <QSocketNotifier>

SimulatedDrive::SimulatedDrive(QObject *parent)
    : QObject(parent)
{
    // Starts the time base of nowUs; every due time in the queue counts from it.
    m_clock.start();
    connect(&m_sendTimer, &PreciseAlarm::fired, this, &SimulatedDrive::sendDueBytes);
    m_vanishTimer.setSingleShot(true);
    m_vanishTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_vanishTimer, &QTimer::timeout, this, &SimulatedDrive::vanish);
}

SimulatedDrive::~SimulatedDrive()
{
    close();
}

bool SimulatedDrive::start(const QString &linkPath)
{
    // Empties the previous session's queue and timers first, so no old reply goes out on the new
    // terminal.
    close();
    m_errorText.clear();
    if (!m_pty.open(linkPath)) {
        m_errorText = m_pty.errorText();
        return false;
    }
    // Without a link path the client opens the slave device itself.
    m_portPath = linkPath.isEmpty() ? m_pty.slavePath() : m_pty.linkPath();
    m_slave.reset();
    m_readNotifier = new QSocketNotifier(m_pty.masterFd(), QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &SimulatedDrive::onReadable);
    return true;
}

QString SimulatedDrive::portPath() const
{
    return m_portPath;
}

qint64 SimulatedDrive::nowUs() const
{
    return m_clock.nsecsElapsed() / 1000;
}

void SimulatedDrive::onReadable()
{
    const QByteArray bytes = m_pty.readAvailable();
    if (bytes.isEmpty())
        return;
    // The terminal passes a byte at once; on the line the drive has it only
    // after its time on the wire, and answers that much later.
    const qint64 atUs = nowUs() + WireTiming::bytesTimeUs(1);
    const int droppedBefore = m_slave.bytesDiscarded();
    const QList<ReplyPlan> plans = m_slave.feed(bytes, atUs);
    // One record per read that dropped bytes, holding their count.
    if (m_recording && m_slave.bytesDiscarded() > droppedBefore) {
        ReplyRecord dropped;
        dropped.requestEndUs = monotonicUs();
        dropped.droppedBytes = m_slave.bytesDiscarded() - droppedBefore;
        m_records.append(dropped);
    }
    for (const ReplyPlan &plan : plans)
        schedule(plan, atUs);
}

void SimulatedDrive::schedule(const ReplyPlan &plan, qint64 requestEndUs)
{
    int record = -1;
    if (m_recording) {
        ReplyRecord entry;
        entry.request = plan.request;
        // Moves requestEndUs from the m_clock base to the monotonic one by subtracting how far it
        // lies from now; it lies about a byte time ahead, so the stamp falls after the current
        // monotonic time.
        entry.requestEndUs = monotonicUs() - (nowUs() - requestEndUs);
        entry.fault = plan.fault;
        entry.plannedBytes = int(plan.bytes().size());
        entry.vanished = plan.vanishes();
        // Queued bytes carry this index; the range check at write time copes with records cleared
        // meanwhile.
        record = int(m_records.size());
        m_records.append(entry);
    }
    if (plan.vanishes()) {
        // Rounds up to whole milliseconds: 1500 us becomes 2 ms, so the port never goes away
        // early.
        m_vanishTimer.start(int((plan.vanishAfterUs + 999) / 1000));
        return;
    }
    for (const auto &timed : m_line.place(plan, requestEndUs))
        m_outgoing.push_back({timed, record});
    // A zero minimum lets the alarm fire at the first byte's due time, or at once if it is already
    // due.
    armSendTimer(0);
}

void SimulatedDrive::sendDueBytes()
{
    const qint64 now = nowUs();
    QByteArray due;
    // Collects only the leading run of due bytes from the front of the queue.
    for (auto it = m_outgoing.begin(); it != m_outgoing.end() && it->timed.atUs <= now; ++it)
        due.append(it->timed.byte);
    if (due.isEmpty()) {
        armSendTimer(0);
        return;
    }
    // One timestamp taken just before the write serves all its bytes, so none is logged later than
    // it could have left.
    const qint64 writeStartedUs = m_recording ? monotonicUs() : 0;
    const qint64 written = m_pty.write(due);
    if (written < 0) {
        // The terminal is broken; a reply that cannot go out is lost, as on a dead line.
        m_outgoing.clear();
        return;
    }
    // Only the bytes the terminal took leave the queue, front first; the rest keep their due
    // times.
    for (qint64 i = 0; i < written; ++i) {
        const int record = m_outgoing.front().record;
        if (record >= 0 && record < m_records.size()) {
            auto &writes = m_records[record].writes;
            const int before = writes.isEmpty() ? 0 : writes.last().second;
            // Bytes of one write share writeStartedUs, so they add to one entry whose total rises
            // by one per byte.
            if (!writes.isEmpty() && writes.last().first == writeStartedUs)
                writes.last().second = before + 1;
            else
                writes.append({writeStartedUs, before + 1});
        }
        m_outgoing.pop_front();
    }
    // What the terminal did not take now goes a millisecond later.
    armSendTimer(written < due.size() ? 1 : 0);
}

void SimulatedDrive::armSendTimer(int minimumMs)
{
    if (m_outgoing.empty() || !m_pty.isOpen()) {
        m_sendTimer.stop();
        return;
    }
    const qint64 waitUs = m_outgoing.front().timed.atUs - nowUs();
    // Waits until the front byte is due but at least minimumMs; an overdue byte's negative wait is
    // raised to the minimum.
    m_sendTimer.startIn(qMax<qint64>(qint64(minimumMs) * 1000, waitUs));
}

void SimulatedDrive::vanish()
{
    // A vanish timer firing after a close does nothing and emits no signal.
    if (!m_pty.isOpen())
        return;
    close();
    emit vanished();
}

void SimulatedDrive::stop()
{
    close();
}

void SimulatedDrive::close()
{
    // The notifier goes before the terminal closes, so it never watches a closed descriptor.
    delete m_readNotifier;
    m_readNotifier = nullptr;
    m_sendTimer.stop();
    m_vanishTimer.stop();
    m_outgoing.clear();
    m_line.clear();
    m_pty.close();
}
