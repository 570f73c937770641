#pragma once

#include "link/ExchangeKind.h"

#include <QByteArray>
#include <QString>

// How one attempt of an exchange ended, as the trace reports it.
struct AttemptReport {
    enum class Outcome {
        Clean,        // whole reply at the first look, every check passed
        Late,         // complete only after a waiting pass, every check passed
        Short,        // never complete within the waiting passes
        TooLong,      // more bytes waiting than the reply has
        Damaged,      // wrong byte count or checksum
        WrongAddress, // another address or function code
        WrongEcho,    // a write echo that differs from the request
        NotSent,      // the value does not fit a register; nothing went out
    };

    Outcome outcome = Outcome::Clean;
    int attempt = 1;          // counted from 1 within the exchange
    quint8 commErrors = 0;
    int bytesWaiting = 0;     // at the last look (Short, TooLong)
    int bytesAwaited = 0;
    // From the last request byte written to the look that found the whole
    // reply, in microseconds: an upper bound of the reply time, since the
    // reply completed at some moment before that look. -1 when no look found
    // exactly the reply's length.
    qint64 replyUs = -1;
    // The drive's side, from the times the reply's bytes arrived (the port
    // tells of them while the link waits), in microseconds; -1 when no look
    // found exactly the reply's length. Turnaround: from the last request
    // byte leaving the wire to the first reply byte starting on it (both
    // bytes' wire time taken off). Complete: from the last request byte
    // written to the last reply byte in.
    qint64 turnaroundUs = -1;
    qint64 completeUs = -1;
    ExchangeKind kind = ExchangeKind::Other;
    // The bytes a short or too long reply left in the port (they are not
    // taken; the next request discards them), and the code of a Modbus
    // exception reply among them (0: none).
    QByteArray leftInPort;
    quint8 exceptionCode = 0;
};

// Observer of everything the drive link puts on and takes off the line, for a
// support trace. Set on the link only when asked for; unset, the link pays
// one pointer test per event.
class LinkTrace {
public:
    virtual ~LinkTrace() = default;

    // The whole request, as it goes out byte by byte.
    virtual void requestSent(const QByteArray &frame) = 0;
    // Byte `index` of that request has just been written to the port.
    virtual void requestByteWritten(int /*index*/) {}
    // A look at the port for the reply: the bytes waiting there and the
    // bytes awaited. The first look of an attempt decides whether it can
    // succeed; tests judge timing from these against the drive's own record.
    virtual void replyLooked(int /*bytesWaiting*/, int /*bytesAwaited*/) {}
    // The reply bytes exactly as taken from the port.
    virtual void replyTaken(const QByteArray &bytes) = 0;
    virtual void attemptEnded(const AttemptReport &report) = 0;
    // The exchange's attempts are spent.
    virtual void gaveUp(int attempts) = 0;
    // Anything else worth a line: the port opened or closed, a probe's verdict.
    virtual void note(const QString &text) = 0;
};
