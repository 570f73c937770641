#pragma once

#include "Fault.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <utility>

// Microseconds of CLOCK_MONOTONIC: the one time base the drive's record and a
// test's record of the link's looks share, whatever clock each keeps otherwise.
qint64 monotonicUs();

// What the drive did with one request it answered (or with bytes it dropped
// without framing a request), for tests that judge the line's timing from what
// happened instead of from a wait ending on time.
struct ReplyRecord {
    QByteArray request;              // the 8 request bytes; empty for dropped bytes
    int droppedBytes = 0;            // bytes of a request stretched past the framing silence, or noise
    qint64 requestEndUs = 0;         // monotonic time the last request byte had reached the drive (read, plus its wire time)
    Fault::Kind fault = Fault::Kind::None;
    int plannedBytes = 0;            // bytes the reply puts on the line; 0: none
    bool vanished = false;           // the port went away instead of an answer
    // Each write to the terminal: monotonic time just before it, and this
    // reply's bytes written so far. No byte can be at the master's end of the
    // line before the time of its write.
    QList<std::pair<qint64, int>> writes;

    int bytesWritten() const { return writes.isEmpty() ? 0 : writes.last().second; }
    // The most bytes of this reply that can have arrived by monotonic time `us`.
    int bytesWrittenBy(qint64 us) const;
    // The earliest the whole reply can have arrived; -1 if it never went out whole.
    qint64 completeAtUs() const;
};
