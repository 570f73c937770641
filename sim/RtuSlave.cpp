/*
 * Turns bytes arriving from the master into reply plans for 8-byte Modbus RTU requests. feed
 * buffers bytes in m_partial, drops a stale partial after a long silence, and slides one byte at a
 * time until eight bytes carry a valid CRC. Each framed request goes to answer, which ignores
 * other addresses and asks the fault injector for this request's fault. It then builds a vanish or
 * injected-exception plan directly, or dispatches function 3 (read) or 6 (write) to build the
 * reply from the DriveModel. Fault shaping runs only on these built replies, range-error
 * exceptions included.
 */
#include "RtuSlave.h"

#include "DriveModel.h"
#include "WireTiming.h"
#include "link/Crc.h"

namespace {
quint16 wordAt(const QByteArray &bytes, int index)
{
    // Big-endian, high byte first; index and index + 1 must lie inside the frame, which they do
    // for offsets 2 and 4 of an 8-byte request.
    return quint16(quint8(bytes[index]) << 8 | quint8(bytes[index + 1]));
}

QByteArray sealed(QByteArray frame)
{
    const quint16 crc = crc16Modbus(frame);
    // The CRC goes out low byte first, unlike the big-endian data words.
    frame.append(char(crcLowByte(crc)));
    frame.append(char(crcHighByte(crc)));
    return frame;
}

bool checksumValid(QByteArrayView frame)
{
    // The frame needs at least two bytes; for an 8-byte request the CRC covers the first six.
    const quint16 crc = crc16Modbus(frame.first(frame.size() - 2));
    return quint8(frame[frame.size() - 2]) == crcLowByte(crc) && quint8(frame[frame.size() - 1]) == crcHighByte(crc);
}

ReplyPlan exceptionReply(quint8 function, quint8 code, qint64 latencyUs)
{
    QByteArray frame;
    frame.append(char(RtuSlave::driveAddress));
    // The top bit marks an exception: function 3 answers as 0x83.
    frame.append(char(function | 0x80));
    frame.append(char(code));
    return ReplyPlan::reply(sealed(frame), latencyUs);
}
} // namespace

RtuSlave::RtuSlave(DriveModel &model)
    : m_model(model)
{
}

void RtuSlave::reset()
{
    m_partial.clear();
}

QList<ReplyPlan> RtuSlave::feed(QByteArrayView bytes, qint64 atUs)
{
    QList<ReplyPlan> plans;
    for (char byte : bytes) {
        // All bytes of one call share atUs, so only the first byte of a call can find the partial
        // stale; a steady trickle of bytes, however slow, keeps it.
        if (!m_partial.isEmpty() && atUs - m_lastByteUs > WireTiming::partialRequestTimeoutUs) {
            m_bytesDiscarded += int(m_partial.size());
            m_partial.clear();
        }
        m_lastByteUs = atUs;
        m_partial.append(byte);

        // With eight bytes held, either they frame a request and are consumed, or the oldest is
        // dropped; either way fewer than eight remain for the next byte.
        while (m_partial.size() >= requestLength) {
            const QByteArray frame = m_partial.first(requestLength);
            if (!checksumValid(frame)) {
                // Not the start of a frame: slide one byte and look again.
                m_partial.remove(0, 1);
                ++m_bytesDiscarded;
                continue;
            }
            m_partial.remove(0, requestLength);
            // A valid frame for another address is consumed but yields no plan.
            if (auto plan = answer(frame))
                plans.append(*plan);
        }
    }
    return plans;
}

std::optional<ReplyPlan> RtuSlave::answer(const QByteArray &request)
{
    // Requests for other drives on the line are none of this one's business.
    if (quint8(request[0]) != driveAddress)
        return std::nullopt;
    ++m_requestsAnswered;

    const quint8 function = quint8(request[1]);
    // Asked before the function is checked, so an injected fault also applies to an invalid
    // request.
    const Fault fault = m_faults.next(request);
    ReplyPlan plan;
    plan.request = request;
    plan.fault = fault.kind;
    if (fault.kind == Fault::Kind::Vanish) {
        // No bytes: the plan only says the port goes away after the normal turnaround.
        plan.vanishAfterUs = m_answerLatencyUs;
        return plan;
    }
    if (fault.kind == Fault::Kind::Exception) {
        // fault.value becomes the exception code byte.
        plan.chunks = exceptionReply(function, quint8(fault.value), m_answerLatencyUs).chunks;
        return plan;
    }

    const quint16 reg = wordAt(request, 2);
    const quint16 quantity = wordAt(request, 4);
    ReplyPlan reply;
    switch (function) {
    case 3:
        // Example: start 100, quantity 10 passes if 110 is within registerCount; the sum is an
        // int, so 65535 + 200 cannot wrap.
        if (quantity < 1 || quantity > maxReadCount)
            reply = exceptionReply(function, IllegalDataValue, m_answerLatencyUs);
        else if (int(reg) + quantity > DriveModel::registerCount)
            reply = exceptionReply(function, IllegalDataAddress, m_answerLatencyUs);
        else
            reply = readReply(reg, quantity);
        break;
    case 6:
        if (!DriveModel::contains(reg))
            reply = exceptionReply(function, IllegalDataAddress, m_answerLatencyUs);
        else
            reply = writeReply(request);
        break;
    default:
        // Any function but 3 and 6, such as 16, gets exception 1.
        reply = exceptionReply(function, IllegalFunction, m_answerLatencyUs);
        break;
    }
    plan.chunks = reply.chunks;
    FaultInjector::shape(plan, fault);
    return plan;
}

ReplyPlan RtuSlave::readReply(quint16 start, quint16 count) const
{
    QByteArray frame;
    frame.append(char(driveAddress));
    frame.append(char(3));
    // One byte holds the count: 200 registers go out as 144 (400 mod 256),
    // as the drive's firmware sends them.
    frame.append(char((2 * count) & 0xFF));
    for (int reg = start; reg < start + count; ++reg) {
        const quint16 value = m_model.ram(reg);
        frame.append(char(value >> 8));
        frame.append(char(value & 0xFF));
    }
    return ReplyPlan::reply(sealed(frame), m_answerLatencyUs);
}

ReplyPlan RtuSlave::writeReply(const QByteArray &request)
{
    const auto effect = m_model.writeRegister(wordAt(request, 2), wordAt(request, 4));
    // A write that saved to EEPROM answers after 300 ms instead of the set turnaround.
    const qint64 latencyUs = effect == DriveModel::WriteEffect::EepromSaved ? WireTiming::eepromSaveUs
                                                                            : m_answerLatencyUs;
    // A function 6 reply echoes the 8-byte request unchanged, CRC included.
    return ReplyPlan::reply(request, latencyUs);
}
