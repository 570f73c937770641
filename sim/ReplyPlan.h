#pragma once

#include "Fault.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

// A run of reply bytes sent back to back after a silence.
struct ReplyChunk {
    qint64 silenceBeforeUs = 0; // after the request (first chunk) or the previous chunk
    QByteArray bytes;
};

// How the drive answers one request: the bytes it puts on the line and when.
// No chunks and no vanishing means the drive stays silent.
struct ReplyPlan {
    QList<ReplyChunk> chunks;
    qint64 vanishAfterUs = -1; // >= 0: the port goes away instead of answering
    QByteArray request;        // what it answers, for the drive's record
    Fault::Kind fault = Fault::Kind::None;

    static ReplyPlan reply(const QByteArray &bytes, qint64 latencyUs);

    bool vanishes() const { return vanishAfterUs >= 0; }
    bool isSilent() const { return chunks.isEmpty() && !vanishes(); }
    QByteArray bytes() const;
    // When each byte has fully arrived at the master, counted from the end of
    // the request, at the line's speed.
    QList<qint64> arrivalTimesUs() const;
};
