#pragma once

#include "link/DriveHold.h"
#include "link/LineLock.h"
#include "link/LinkState.h"
#include "link/LinkTrace.h"
#include "link/Transaction.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>

class Clock;
class LinkHealth;
class Messages;
class SerialPort;
class StatusText;

// The drive link: request frames, reply reception and checking, and register
// transactions with retry, over one serial port shared by every window.
//
// sendFrame and receiveFrame are the building blocks; callers outside the link
// use transact(), readRegisters() or writeRegister(), which hold the line for
// the whole exchange so that two handlers never mix their frames.
class DriveLink {
public:
    DriveLink(SerialPort &port, Clock &clock, Messages &messages, StatusText &status);
    ~DriveLink();

    LinkState &state() { return m_state; }
    // The message seam the link reports through, for an operation that says
    // itself what a port close left undone.
    Messages &messages() const { return m_messages; }
    const LinkState &state() const { return m_state; }
    SerialPort &port() { return m_port; }
    Clock &clock() { return m_clock; }
    LineLock &line() { return m_line; }
    // Held by a window or the program for a whole operation (see DriveHold).
    DriveHold &hold() { return m_hold; }

    // Observer of everything on the line, for a support trace; null (the
    // default) for none. The link does not own it.
    void setTrace(LinkTrace *trace) { m_trace = trace; }
    // The line's running figures since the port opened and its recent
    // frames, kept whether or not a trace is set.
    LinkHealth &health() { return *m_health; }
    const LinkHealth &health() const { return *m_health; }
    // Told of every write the drive has confirmed (its echo checked), from
    // any window, and of every write that gave up after a request went out
    // (confirmed false): the drive may have carried it out and lost only its
    // reply. For the reminder that RAM is not yet stored in EEPROM.
    using WriteObserver = std::function<void(quint16 reg, quint16 value, bool confirmed)>;
    void setWriteObserver(WriteObserver observer) { m_writeObserver = std::move(observer); }
    LinkTrace *trace() const { return m_trace; }

    // CRC-16/MODBUS over all bytes; result in crcLo and crcHi.
    void calcCrc(const QByteArray &bytes);

    // Puts a request on the line, byte by byte with a 1 ms gap after each.
    // Returns false, with nothing sent and commErrors non-zero, when register
    // or quantity does not round into 0-65535.
    QCoro::Task<bool> sendFrame(quint8 address, quint8 function, float reg, float quantity);

    // Waits for, takes and checks the reply to the last request; faults add to
    // commErrors.
    QCoro::Task<> receiveFrame(quint8 address, quint8 function);

    QCoro::Task<> waitMs(int ms);

    // The reply wait for the last request.
    int replyWaitMs(ReplyWait wait) const;
    // The wait between the last request and the first look at its reply: the
    // documented wait, but never shorter than the reply's time on the wire
    // plus the drive's turnaround, so no first look comes before the reply
    // can have arrived. `fixedMs` is waited on top of the reply wait.
    int firstLookWaitMs(quint8 function, ReplyWait wait, int fixedMs = 0) const;

    // Bits of a byte on the line (start, 8 data, 2 stop) and the margin left
    // for the drive to see the end of a request and answer it.
    static constexpr int bitsPerByte = 11;
    static constexpr int turnaroundMarginMs = 3;
    // A byte's time on the wire at the line's 38400 bit/s, about 286.5 us.
    static constexpr double byteTimeUs = bitsPerByte * 1e6 / 38400.0;

    QCoro::Task<TransactionResult> transact(TransactionSpec request);

    // The port session: it changes whenever the port closes (Com Config's
    // Close, a pulled adapter, Exit) or opens. An operation takes it when it
    // begins and hands it to each of its requests, so that none of them goes
    // out after its session has ended.
    quint64 session() const { return m_session; }
    // The requests of readRegisters and writeRegister, for a caller that sets more of it.
    static TransactionSpec sharedRequest(quint8 address, quint8 function, float reg, float quantity);

    // Four attempts with the standard wait, "Communication Over" on success,
    // "Please check connection and restart！" when the attempts are spent.
    QCoro::Task<TransactionResult> readRegisters(quint8 address, float reg, float count);
    QCoro::Task<TransactionResult> writeRegister(quint8 address, float reg, float value);

private:
    // The line always runs at 38400 bit/s; before the port was ever opened
    // baudKilo is 0 and the waits are sized for that speed instead of dividing by 0.
    int divisorKilo() const;
    int passWaitMs() const;
    QCoro::Task<> reportReceiveFault();
    void traceAttempt(int attempt, bool sent);
    // Tells the trace, when one is set, and the health figures.
    template<typename Event>
    void tell(Event event)
    {
        if (m_trace)
            event(*m_trace);
        event(healthTrace());
    }
    LinkTrace &healthTrace();
    // Arrival times of the reply awaited: kept from the last request byte
    // until the reply is taken, from the port's notices and the link's looks.
    void noteArrival(int bytesBuffered);
    void takeLatency();

    SerialPort &m_port;
    Clock &m_clock;
    Messages &m_messages;
    StatusText &m_status;
    LinkState m_state;
    LineLock m_line;
    DriveHold m_hold;
    LinkTrace *m_trace = nullptr;
    std::unique_ptr<LinkHealth> m_health;
    qint64 m_requestEndUs = 0; // the last request byte was written, on the link's clock
    struct ReplyArrival {
        bool watching = false;
        int awaited = 0;
        qint64 firstUs = -1; // the first bytes of the reply were in the port
        int firstBytes = 0;  // how many came together then
        qint64 lastUs = -1;  // the whole reply was in the port
    };
    ReplyArrival m_arrival;
    QMetaObject::Connection m_arrivalConnection;
    WriteObserver m_writeObserver;
    AttemptReport m_lastReply; // how the last receiveFrame ended, for the trace
    quint64 m_session = 0;
    QMetaObject::Connection m_sessionConnection;
};
