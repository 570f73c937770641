/*
 * Recognises a Modbus exception reply and puts its code into words. codeOf accepts bytes only when
 * the length, the address, the function with bit 7 set and the checksum over the first three bytes
 * all match, so five bytes of noise yield 0. meaning then maps a code to a short phrase.
 */
#include "link/ModbusException.h"

#include "link/Crc.h"

quint8 ModbusException::codeOf(const QByteArray &bytes, quint8 address, quint8 function)
{
    if (bytes.size() != replyLength)
        return 0;
    // For function 0x03 to address 1, the reply must begin 0x01 0x83, since 0x03 | 0x80 is 0x83.
    if (quint8(bytes[0]) != address || quint8(bytes[1]) != quint8(function | 0x80))
        return 0;
    const quint16 crc = crc16Modbus(QByteArrayView(bytes).first(3));
    // The checksum covers address, function and code and travels low byte first, so bytes[3] must
    // hold the low byte.
    if (quint8(bytes[3]) != crcLowByte(crc) || quint8(bytes[4]) != crcHighByte(crc))
        return 0;
    return quint8(bytes[2]);
}

QString ModbusException::meaning(quint8 code)
{
    switch (code) {
    case 0x01: return QStringLiteral("illegal function: the drive does not know this function code");
    case 0x02: return QStringLiteral("illegal data address: the drive has no such register");
    case 0x03: return QStringLiteral("illegal data value: the drive does not accept this value or count");
    case 0x04: return QStringLiteral("device failure: the drive could not carry out the request");
    case 0x05: return QStringLiteral("acknowledge: the drive is still working on an earlier request");
    case 0x06: return QStringLiteral("device busy: the drive cannot take requests now");
    case 0x08: return QStringLiteral("memory parity error");
    case 0x0A: return QStringLiteral("gateway path unavailable");
    case 0x0B: return QStringLiteral("gateway target did not respond");
    // Codes 0x07, 0x09 and any above 0x0B land here, as does 0, which codeOf returns when there is
    // no exception.
    default: return QStringLiteral("unknown exception code");
    }
}
