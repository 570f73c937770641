/*
 * Keeps a bounded log of recent link events in two rings: fixed-size entries and a shared byte
 * ring for payloads, addressed by a running count of bytes written. push stores an event and drops
 * the oldest entries when either ring would overflow. The add methods fill kind-specific fields of
 * the entry push returns. events copies everything out oldest first, and clear resets the counters
 * without freeing memory.
 */
#include "link/RecentFrames.h"

#include <cstring>
#include <limits>

RecentFrames::RecentFrames(int capacity, int byteCapacity)
    : m_entries(size_t(qMax(capacity, 1)))
    , m_bytes(size_t(qMax(byteCapacity, longestKept)))
{
}

void RecentFrames::dropOldest()
{
    // Entries form a ring starting at m_first; m_dropped counts the events lost so far.
    m_first = (m_first + 1) % capacity();
    --m_size;
    ++m_dropped;
}

RecentFrames::Entry &RecentFrames::push(qint64 atUs, Kind kind, QByteArrayView bytes)
{
    // Payloads are cut to longestKept bytes, while fullLength still records the original size up
    // to 0xFFFF.
    const int kept = int(qMin<qsizetype>(bytes.size(), longestKept));
    if (m_size == capacity())
        dropOldest();
    const qint64 ringSize = qint64(m_bytes.size());
    const qint64 start = m_bytesWritten;
    // Bytes of the oldest events that the new ones overwrite take those events along.
    while (m_size > 0 && at(0).byteStart < start + kept - ringSize)
        dropOldest();
    // The copy wraps. At offset 1000 in a ring of 1024, 100 bytes go as 24 at the end and 76 at
    // the start.
    for (int done = 0; done < kept;) {
        const qint64 offset = (start + done) % ringSize;
        const int run = int(qMin<qint64>(kept - done, ringSize - offset));
        std::memcpy(m_bytes.data() + offset, bytes.data() + done, size_t(run));
        done += run;
    }
    m_bytesWritten += kept;

    // This is the slot after the newest entry. Resetting it keeps fields from the event that used
    // it before out of this one.
    Entry &entry = at(m_size);
    ++m_size;
    entry = Entry {};
    entry.atUs = atUs;
    entry.kind = kind;
    entry.byteStart = start;
    entry.length = quint16(kept);
    entry.fullLength = quint16(qMin<qsizetype>(bytes.size(), 0xFFFF));
    return entry;
}

void RecentFrames::addFrame(qint64 atUs, Kind kind, const QByteArray &bytes)
{
    push(atUs, kind, bytes);
}

void RecentFrames::addAttempt(qint64 atUs, const AttemptReport &report)
{
    Entry &entry = push(atUs, Kind::Attempt, {});
    entry.outcome = quint8(report.outcome);
    // Values are clamped to the entry's narrow fields. Reply and turnaround times below -1 become
    // -1, and those above the 32-bit limit are cut to it.
    entry.attempt = quint8(qBound(0, report.attempt, 255));
    entry.commErrors = report.commErrors;
    entry.bytesWaiting = quint16(qBound(0, report.bytesWaiting, 0xFFFF));
    entry.bytesAwaited = quint16(qBound(0, report.bytesAwaited, 0xFFFF));
    entry.replyUs = qint32(qBound(qint64(-1), report.replyUs, qint64(std::numeric_limits<qint32>::max())));
    entry.exceptionCode = report.exceptionCode;
    entry.turnaroundUs = qint32(qBound(qint64(-1), report.turnaroundUs, qint64(std::numeric_limits<qint32>::max())));
}

void RecentFrames::addGaveUp(qint64 atUs, int attempts)
{
    Entry &entry = push(atUs, Kind::GaveUp, {});
    entry.attempt = quint8(qBound(0, attempts, 255));
}

void RecentFrames::addNote(qint64 atUs, const QString &text)
{
    push(atUs, Kind::Note, text.toUtf8());
}

void RecentFrames::clear()
{
    m_first = 0;
    m_size = 0;
    // Both rings keep their memory; old bytes remain, but no entry refers to them.
    m_bytesWritten = 0;
    m_dropped = 0;
}

QList<RecentFrames::Event> RecentFrames::events() const
{
    QList<Event> list;
    list.reserve(m_size);
    const qint64 ringSize = qint64(m_bytes.size());
    for (int i = 0; i < m_size; ++i) {
        const Entry &entry = at(i);
        Event event;
        event.atUs = entry.atUs;
        event.kind = entry.kind;
        event.fullLength = entry.fullLength;
        event.bytes.resize(entry.length);
        for (int done = 0; done < entry.length;) {
            const qint64 offset = (entry.byteStart + done) % ringSize;
            const int run = int(qMin<qint64>(entry.length - done, ringSize - offset));
            std::memcpy(event.bytes.data() + done, m_bytes.data() + offset, size_t(run));
            done += run;
        }
        // Only attempt and give-up events carry report fields; the others keep a default report.
        if (entry.kind == Kind::Attempt || entry.kind == Kind::GaveUp) {
            event.report.outcome = AttemptReport::Outcome(entry.outcome);
            event.report.attempt = entry.attempt;
            event.report.commErrors = entry.commErrors;
            event.report.bytesWaiting = entry.bytesWaiting;
            event.report.bytesAwaited = entry.bytesAwaited;
            event.report.replyUs = entry.replyUs;
            event.report.exceptionCode = entry.exceptionCode;
            event.report.turnaroundUs = entry.turnaroundUs;
        }
        list.append(event);
    }
    return list;
}

qint64 RecentFrames::memoryBytes() const
{
    // Capacity rather than size is counted, since both rings are allocated in full at
    // construction.
    return qint64(sizeof(*this)) + qint64(m_entries.capacity() * sizeof(Entry)) + qint64(m_bytes.capacity());
}
