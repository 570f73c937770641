// The simulated drive's request framing: arbitrary bytes arriving in pieces
// with silences between them. Every request the drive answers gets one
// well-formed reply: a read reply, a write echo or an exception, with its
// address and checksum.
#include "DriveModel.h"
#include "RtuSlave.h"
#include "link/Crc.h"

#include <cstddef>
#include <cstdint>

namespace {
quint8 at(const QByteArray &bytes, int i)
{
    return quint8(bytes[i]);
}

bool wellFormed(const QByteArray &reply)
{
    if (reply.size() < 5 || at(reply, 0) != RtuSlave::driveAddress)
        return false;
    const int covered = int(reply.size()) - 2;
    const quint16 crc = crc16Modbus(reply.left(covered));
    if (at(reply, covered) != crcLowByte(crc) || at(reply, covered + 1) != crcHighByte(crc))
        return false;
    const quint8 function = at(reply, 1);
    if (function & 0x80)
        return reply.size() == 5 && at(reply, 2) >= 1 && at(reply, 2) <= 3;
    if (function == 6)
        return reply.size() == 8;
    if (function != 3 || reply.size() % 2 == 0)
        return false;
    const int count = int(reply.size() - 5) / 2;
    return count >= 1 && count <= RtuSlave::maxReadCount && at(reply, 2) == ((2 * count) & 0xFF);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    DriveModel model;
    RtuSlave slave{model};
    qint64 nowUs = 0;
    int replies = 0;
    std::size_t fed = 0;
    // Pieces: a length byte, a silence byte (in half milliseconds), then the
    // bytes. A length byte with bit 7 set takes the next six bytes as a request
    // without its checksum and seals it, so that requests reach the drive's
    // registers more often than random checksums would let them.
    for (std::size_t i = 0; i + 2 <= size;) {
        const bool seal = data[i] & 0x80;
        const std::size_t length = std::min<std::size_t>(seal ? 6 : data[i] % 17, size - i - 2);
        nowUs += qint64(data[i + 1]) * 500;
        QByteArray piece(reinterpret_cast<const char *>(data + i + 2), qsizetype(length));
        if (seal) {
            const quint16 crc = crc16Modbus(piece);
            piece.append(char(crcLowByte(crc)));
            piece.append(char(crcHighByte(crc)));
        }
        i += 2 + length;
        fed += std::size_t(piece.size());
        for (const ReplyPlan &plan : slave.feed(piece, nowUs)) {
            ++replies;
            if (plan.vanishes() || plan.isSilent() || !wellFormed(plan.bytes()))
                __builtin_trap();
        }
    }
    if (replies != slave.requestsAnswered() || std::size_t(replies) * RtuSlave::requestLength > fed)
        __builtin_trap();
    for (int reg : {-1, DriveModel::registerCount}) {
        if (model.ram(reg) != 0 || model.eeprom(reg) != 0)
            __builtin_trap();
    }
    return 0;
}
