#pragma once

#include <QByteArrayView>
#include <QtGlobal>

// CRC-16/MODBUS (initial 0xFFFF, reflected polynomial 0xA001, no final XOR).
// The low byte goes on the line first.
quint16 crc16Modbus(QByteArrayView bytes);

inline quint8 crcLowByte(quint16 crc) { return quint8(crc & 0xFF); }
inline quint8 crcHighByte(quint16 crc) { return quint8(crc >> 8); }
