#pragma once

#include "link/LinkTrace.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

// The line's recent history in memory, whether or not a trace file was asked
// for: the last few thousand events (requests, replies, how each attempt
// ended, give-ups, the port opening and closing) with their times. Memory is
// fixed when it is made: an index ring of `capacity` events and one byte
// ring that holds their bytes. When either is full the oldest events go, so a
// run of large replies keeps fewer events than a run of short ones.
class RecentFrames {
public:
    enum class Kind : quint8 { Request, Reply, LeftInPort, Attempt, GaveUp, Note };

    // One event as it is read back.
    struct Event {
        qint64 atUs = 0;          // on the link's clock
        Kind kind = Kind::Note;
        QByteArray bytes;         // frame bytes, or the text of a note (UTF-8)
        int fullLength = 0;       // bytes the frame had; more than bytes.size() when it was cut
        AttemptReport report;     // Attempt: how it ended (without leftInPort); GaveUp: report.attempt = attempts
    };

    static constexpr int defaultCapacity = 4096;
    static constexpr int defaultByteCapacity = 256 * 1024;
    // A frame longer than this (noise in the port) keeps its first bytes only.
    static constexpr int longestKept = 512;

    explicit RecentFrames(int capacity = defaultCapacity, int byteCapacity = defaultByteCapacity);

    void addFrame(qint64 atUs, Kind kind, const QByteArray &bytes);
    void addAttempt(qint64 atUs, const AttemptReport &report);
    void addGaveUp(qint64 atUs, int attempts);
    void addNote(qint64 atUs, const QString &text);
    void clear();

    int size() const { return m_size; }
    int capacity() const { return int(m_entries.size()); }
    int byteCapacity() const { return int(m_bytes.size()); }
    // Events lost to the rings since the start or the last clear().
    qint64 dropped() const { return m_dropped; }
    // Oldest first.
    QList<Event> events() const;

    // What the two rings take in memory; fixed once made.
    qint64 memoryBytes() const;

private:
    struct Entry {
        qint64 atUs = 0;
        qint64 byteStart = 0;     // position in the byte stream written so far
        qint32 replyUs = -1;
        qint32 turnaroundUs = -1; // fits the entry's padding: no memory more
        quint16 length = 0;       // bytes kept in the byte ring
        quint16 fullLength = 0;
        quint16 bytesWaiting = 0;
        quint16 bytesAwaited = 0;
        Kind kind = Kind::Note;
        quint8 outcome = 0;
        quint8 attempt = 0;
        quint8 commErrors = 0;
        quint8 exceptionCode = 0;
    };

    Entry &push(qint64 atUs, Kind kind, QByteArrayView bytes);
    void dropOldest();
    Entry &at(int index) { return m_entries[size_t((m_first + index) % capacity())]; }
    const Entry &at(int index) const { return m_entries[size_t((m_first + index) % capacity())]; }

    std::vector<Entry> m_entries;
    std::vector<char> m_bytes;
    int m_first = 0;
    int m_size = 0;
    qint64 m_bytesWritten = 0;
    qint64 m_dropped = 0;
};
