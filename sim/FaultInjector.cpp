/*
 * Chooses a fault for each reply and bends reply plans by line faults. next serves the front of
 * the queue first, each fault for its count of replies. Only when the queue is empty does it fall
 * back to the persistent fault, which hits every m_every-th call counted from setPersistent. shape
 * rewrites the plan's chunks and recomputes the checksum only for a foreign address, so that reply
 * still reads as a valid frame.
 */
#include "FaultInjector.h"

#include "link/Crc.h"

void FaultInjector::enqueue(const Fault &fault)
{
    // A fault with a count of 0 or less is never queued.
    if (fault.count > 0)
        m_queue.push_back(fault);
}

void FaultInjector::setPersistent(const Fault &fault, int every)
{
    m_persistent = fault;
    // Values below 1 count as 1. Resetting the counter makes the first hit fall on the every-th
    // reply after this call.
    m_every = qMax(every, 1);
    m_repliesSincePersistent = 0;
}

void FaultInjector::clear()
{
    m_queue.clear();
    setPersistent(Fault::pass());
}

namespace {
bool isWriteOf(const QByteArray &request, int reg, int value)
{
    // A function-6 request needs address, function, register word and value word; the checksum is
    // not looked at.
    if (request.size() < 6 || quint8(request[1]) != 6)
        return false;
    const auto word = [&](int at) { return int(quint8(request[at]) << 8 | quint8(request[at + 1])); };
    return word(2) == reg && word(4) == value;
}
} // namespace

Fault FaultInjector::next(const QByteArray &request)
{
    if (!m_queue.empty()) {
        Fault fault = m_queue.front();
        // A bound fault at the front holds up the whole queue. Faults behind it wait, and the
        // persistent fault is not consulted while it waits.
        if (fault.writeRegister >= 0 && !isWriteOf(request, fault.writeRegister, fault.writeValue))
            return Fault::pass();
        // The count is decremented on the queued entry; the copy returned keeps the count it had.
        if (--m_queue.front().count <= 0)
            m_queue.pop_front();
        return fault;
    }
    if (m_persistent.kind == Fault::Kind::None)
        return m_persistent;
    // With every = 3, calls one and two pass, and call three returns the fault and resets the
    // counter.
    if (++m_repliesSincePersistent < m_every)
        return Fault::pass();
    m_repliesSincePersistent = 0;
    return m_persistent;
}

namespace {
void resealChecksum(QByteArray &frame)
{
    if (frame.size() < 2)
        return;
    // Modbus CRC over everything but the last two bytes, stored low byte first.
    const quint16 crc = crc16Modbus(QByteArrayView(frame).first(frame.size() - 2));
    frame[frame.size() - 2] = char(crcLowByte(crc));
    frame[frame.size() - 1] = char(crcHighByte(crc));
}
} // namespace

void FaultInjector::shape(ReplyPlan &plan, const Fault &fault)
{
    if (plan.chunks.isEmpty())
        return;
    QByteArray bytes = plan.bytes();
    const qint64 latencyUs = plan.chunks.first().silenceBeforeUs;

    switch (fault.kind) {
    case Fault::Kind::Drop:
        plan.chunks.clear();
        return;
    case Fault::Kind::Delay:
        plan.chunks.first().silenceBeforeUs += qint64(qMax(fault.value, 0)) * 1000;
        return;
    case Fault::Kind::Damage: {
        // An index past the end damages the last byte instead.
        const int index = qBound(0, fault.value, int(bytes.size()) - 1);
        bytes[index] = char(quint8(bytes[index]) ^ 0x01);
        break;
    }
    case Fault::Kind::ForeignAddress:
        bytes[0] = char(fault.value);
        resealChecksum(bytes);
        break;
    case Fault::Kind::StrayByte:
        bytes.append(char(fault.value));
        break;
    case Fault::Kind::Split: {
        const int size = qMax(fault.value, 1);
        plan.chunks.clear();
        for (int at = 0; at < bytes.size(); at += size) {
            // An 8-byte reply split by 3 gives chunks of 3, 3 and 2 bytes. The first keeps the
            // original latency and the later ones wait gapMs each.
            const qint64 silence = at == 0 ? latencyUs : qint64(qMax(fault.gapMs, 0)) * 1000;
            plan.chunks.append({silence, bytes.mid(at, size)});
        }
        return;
    }
    case Fault::Kind::None:
    case Fault::Kind::Exception:
    case Fault::Kind::Vanish:
        return;
    }
    // Only the bytes change: the plan keeps the request it answers and its
    // fault, which the drive's record shows.
    plan.chunks = ReplyPlan::reply(bytes, latencyUs).chunks;
}
