#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// A drive that cannot carry out a request answers with a Modbus exception
// reply instead: its address, the function code with bit 7 set, an exception
// code and the checksum (5 bytes). Such a reply never completes the reply the
// link awaits, so its attempt ends short; these tell it apart from noise.
namespace ModbusException {

inline constexpr int replyLength = 5;

// The exception code of bytes that are exactly a valid exception reply of
// `address` to `function`; 0 when they are not.
quint8 codeOf(const QByteArray &bytes, quint8 address, quint8 function);

// What the code means, in a few words ("illegal data address").
QString meaning(quint8 code);

} // namespace ModbusException
