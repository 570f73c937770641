// Reply checking: arbitrary bytes waiting in the port for each reply the link
// can await. The first input bytes choose the request and how the reply
// arrives; the rest is the reply. The exchange must finish in bounded virtual
// time and must never accept a reply that fails its checks.
#include "FakeSerialPort.h"
#include "RecordingMessages.h"
#include "VirtualClock.h"
#include "link/Crc.h"
#include "link/DriveLink.h"
#include "link/StatusText.h"

#include <cstddef>
#include <cstdint>

namespace {
constexpr std::size_t headerLength = 7;
// Far beyond four attempts of eleven passes plus the longest waits.
constexpr qint64 virtualLimitMs = 60000;

struct Request {
    quint8 address = 1;
    quint8 function = 3;
    quint16 reg = 0;
    quint16 quantity = 1; // count of a read, value of a write
    bool transaction = false;
};

// Byte 0: bit 7 a whole transaction (else one sendFrame and receiveFrame),
// bit 6 drive address 2 (else 1), the rest a read of 1, 10 or 200 registers
// (the counts the link awaits), a write, or a read of a count it does not
// support (awaited length 0). Bytes 1-2: register; 3-4: value of a write or
// that count; 5: reply bytes waiting at once; 6: bits 0-5 ms until the rest
// arrives, bit 7 the reply's last two bytes replaced by its right checksum
// (random bytes rarely carry one, and the checks behind it need one).
Request requestFrom(const uint8_t *data)
{
    Request r;
    r.transaction = data[0] & 0x80;
    // The tool talks to drive 1; another address shows that the check follows the request.
    r.address = data[0] & 0x40 ? 2 : 1;
    r.reg = quint16(data[1] << 8 | data[2]);
    switch ((data[0] & 0x3F) % 5) {
    case 0: r.quantity = 1; break;
    case 1: r.quantity = 10; break;
    case 2: r.quantity = 200; break;
    case 3: r.function = 6; r.quantity = quint16(data[3] << 8 | data[4]); break;
    default: r.quantity = data[3]; break;
    }
    return r;
}

quint8 at(const QByteArray &bytes, int i)
{
    return quint8(bytes[i]);
}

// The checks an accepted reply must have passed, written out independently of the link.
bool acceptable(const Request &r, const QByteArray &rx, const QVector<float> &values)
{
    if (rx.size() < 4 || at(rx, 0) != r.address || at(rx, 1) != r.function)
        return false;
    const int covered = int(rx.size()) - 2;
    const quint16 crc = crc16Modbus(rx.left(covered));
    if (at(rx, covered) != crcLowByte(crc) || at(rx, covered + 1) != crcHighByte(crc))
        return false;
    if (r.function == 6) {
        return rx.size() == 8 && at(rx, 2) == r.reg >> 8 && at(rx, 3) == (r.reg & 0xFF)
            && at(rx, 4) == r.quantity >> 8 && at(rx, 5) == (r.quantity & 0xFF);
    }
    const int n = r.quantity;
    if ((n != 1 && n != 10 && n != 200) || rx.size() != 2 * n + 5 || at(rx, 2) != ((2 * n) & 0xFF)
        || values.size() != n)
        return false;
    for (int i = 0; i < n; ++i) {
        const int word = at(rx, 3 + 2 * i) << 8 | at(rx, 4 + 2 * i);
        if (values[i] != float(word > 32767 ? word - 65536 : word))
            return false;
    }
    return true;
}

QCoro::Task<bool> bareExchange(DriveLink &link, const Request &r)
{
    if (!co_await link.sendFrame(r.address, r.function, r.reg, r.quantity))
        co_return false;
    co_await link.waitMs(link.firstLookWaitMs(r.function, ReplyWait::standard()));
    co_await link.receiveFrame(r.address, r.function);
    co_return link.state().commErrors == 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    if (size < headerLength)
        return 0;
    const Request r = requestFrom(data);
    const int firstPart = data[5];
    const int restAfterMs = data[6] & 0x3F;
    QByteArray reply(reinterpret_cast<const char *>(data + headerLength), qsizetype(size - headerLength));
    if ((data[6] & 0x80) && reply.size() >= 2) {
        const quint16 crc = crc16Modbus(reply.left(reply.size() - 2));
        reply[reply.size() - 2] = char(crcLowByte(crc));
        reply[reply.size() - 1] = char(crcHighByte(crc));
    }

    VirtualClock clock;
    FakeSerialPort port{clock};
    RecordingMessages messages;
    StatusText status;
    DriveLink link{port, clock, messages, status};
    port.open(LineSettings{});
    link.state().baudKilo = 38;
    // The same reply to every attempt: part of it at once, the rest later.
    port.responder = [&](const QByteArray &) {
        port.deliver(reply.left(firstPart));
        if (reply.size() > firstPart)
            port.deliverAt(clock.nowMs() + restAfterMs, reply.mid(firstPart));
    };

    if (r.transaction) {
        auto task = r.function == 6 ? link.writeRegister(r.address, r.reg, r.quantity)
                                    : link.readRegisters(r.address, r.reg, r.quantity);
        if (!clock.runUntilReady(task, virtualLimitMs))
            __builtin_trap();
        const TransactionResult result = task.operator co_await().await_resume();
        if (result.attempts < 1 || result.attempts > 4)
            __builtin_trap();
        // At most one checksum or address message per attempt, and the give-up message.
        if (messages.shown.size() > result.attempts + (result.ok ? 0 : 1))
            __builtin_trap();
        if (result.ok && !acceptable(r, result.rxFrame, result.rxValues))
            __builtin_trap();
    } else {
        auto task = bareExchange(link, r);
        if (!clock.runUntilReady(task, virtualLimitMs))
            __builtin_trap();
        const bool accepted = task.operator co_await().await_resume();
        if (link.state().commErrors > 13 || messages.shown.size() > 1)
            __builtin_trap();
        if (accepted && !acceptable(r, link.state().rxFrame, link.state().rxValues))
            __builtin_trap();
    }
    return 0;
}
