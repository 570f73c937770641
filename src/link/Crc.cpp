#include "link/Crc.h"

quint16 crc16Modbus(QByteArrayView bytes)
{
    // Computed on two separate bytes, as the drive's own firmware does; the
    // result equals the usual 16-bit register form.
    quint8 lo = 0xFF;
    quint8 hi = 0xFF;
    for (char c : bytes) {
        lo ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit) {
            const quint8 oldLo = lo;
            const quint8 oldHi = hi;
            hi = quint8(oldHi >> 1);
            lo = quint8((oldLo >> 1) | ((oldHi & 1) << 7));
            if (oldLo & 1) {
                hi ^= 0xA0;
                lo ^= 0x01;
            }
        }
    }
    return quint16(hi << 8 | lo);
}
