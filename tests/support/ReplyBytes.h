#pragma once

#include "link/Crc.h"

#include <QByteArray>
#include <QList>
#include <initializer_list>

// Builders for drive replies, so tests can state exact bytes on the wire.
namespace ReplyBytes {

inline QByteArray withCrc(QByteArray bytes)
{
    const quint16 crc = crc16Modbus(bytes);
    bytes.append(char(crcLowByte(crc)));
    bytes.append(char(crcHighByte(crc)));
    return bytes;
}

// A function-3 reply carrying the given register values; countByte defaults to 2 * N.
inline QByteArray readReply(std::initializer_list<quint16> values, int countByte = -1, quint8 address = 1)
{
    QByteArray bytes;
    bytes.append(char(address));
    bytes.append(char(3));
    bytes.append(char(countByte >= 0 ? countByte : int(values.size()) * 2));
    for (quint16 v : values) {
        bytes.append(char(v >> 8));
        bytes.append(char(v & 0xFF));
    }
    return withCrc(bytes);
}

inline QByteArray readReplyOf(const QList<quint16> &values, int countByte)
{
    QByteArray bytes("\x01\x03", 2);
    bytes.append(char(countByte));
    for (quint16 v : values) {
        bytes.append(char(v >> 8));
        bytes.append(char(v & 0xFF));
    }
    return withCrc(bytes);
}

// The echo of a function-6 write.
inline QByteArray writeEcho(quint16 reg, quint16 value, quint8 address = 1)
{
    QByteArray bytes;
    bytes.append(char(address));
    bytes.append(char(6));
    bytes.append(char(reg >> 8));
    bytes.append(char(reg & 0xFF));
    bytes.append(char(value >> 8));
    bytes.append(char(value & 0xFF));
    return withCrc(bytes);
}

} // namespace ReplyBytes
