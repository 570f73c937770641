#pragma once

#include "FaultInjector.h"
#include "ReplyPlan.h"
#include "WireTiming.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <optional>

class DriveModel;

// The drive's Modbus RTU engine, without any I/O: fed the bytes that arrive
// from the master, it frames requests and plans the replies.
//
// The tool sends a request one byte at a time with a millisecond or more
// between the bytes, longer than the 3.5-character silence that ends a frame
// on a strict Modbus line. Like the drive, the slave therefore frames a request
// by its length (8 bytes); it drops a partial request only after a long
// silence, and slides past bytes that do not start a frame with a valid
// checksum until it finds one.
class RtuSlave {
public:
    static constexpr quint8 driveAddress = 1;
    static constexpr int requestLength = 8;
    static constexpr int maxReadCount = 200;

    enum ExceptionCode : quint8 {
        IllegalFunction = 1,
        IllegalDataAddress = 2,
        IllegalDataValue = 3,
    };

    explicit RtuSlave(DriveModel &model);

    // Bytes that arrived at atUs (microseconds of any monotonic clock). Returns
    // one plan per complete request addressed to this drive, in order; its
    // times count from atUs.
    QList<ReplyPlan> feed(QByteArrayView bytes, qint64 atUs);
    // Forgets a partial request, as a restart of the drive does.
    void reset();

    FaultInjector &faults() { return m_faults; }

    // From the last request byte to the first reply byte (the drive's
    // turnaround); WireTiming::answerLatencyUs unless set.
    void setAnswerLatencyUs(qint64 us) { m_answerLatencyUs = us; }
    qint64 answerLatencyUs() const { return m_answerLatencyUs; }

    int requestsAnswered() const { return m_requestsAnswered; }
    int bytesDiscarded() const { return m_bytesDiscarded; }

private:
    std::optional<ReplyPlan> answer(const QByteArray &request);
    ReplyPlan readReply(quint16 start, quint16 count) const;
    ReplyPlan writeReply(const QByteArray &request);

    DriveModel &m_model;
    FaultInjector m_faults;
    QByteArray m_partial;
    qint64 m_lastByteUs = 0;
    qint64 m_answerLatencyUs = WireTiming::answerLatencyUs;
    int m_requestsAnswered = 0;
    int m_bytesDiscarded = 0;
};
