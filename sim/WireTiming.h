#pragma once

#include <QtGlobal>
#include <cmath>

// Timing of the drive's RS-232 line at 38400 bit/s, 8N2: a byte is a start
// bit, 8 data bits and 2 stop bits.
namespace WireTiming {
constexpr int baudRate = 38400;
constexpr int bitsPerByte = 11;
constexpr double byteTimeUs = 1e6 * bitsPerByte / baudRate; // about 286.5 us

// From the last request byte to the first reply byte: the 3.5-character
// silence that ends a request on the line, then the drive's processing.
constexpr qint64 answerLatencyUs = 1500;
// Copying RAM to EEPROM keeps the drive from answering for a while.
constexpr qint64 eepromSaveUs = 300000;
// A partial request older than this is noise, not the start of a frame.
constexpr qint64 partialRequestTimeoutUs = 30000;

inline qint64 bytesTimeUs(int count)
{
    return std::llround(count * byteTimeUs);
}
} // namespace WireTiming
