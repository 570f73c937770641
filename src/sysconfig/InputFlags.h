#pragma once

#include <QtGlobal>

// The pulse-input configuration word (register 255) and the one-bit switch
// registers. Only the bits named here mean anything to the window; every other
// bit of the word goes back to the drive as it was read.
namespace InputFlags {
constexpr quint16 pulseModeBit = 1u << 0;
constexpr quint16 fallingEdgeBit = 1u << 1;
constexpr quint16 directionHighBit = 1u << 2;

constexpr bool isSet(quint16 word, quint16 bit) { return (word & bit) != 0; }
constexpr quint16 with(quint16 word, quint16 bit, bool set)
{
    return set ? quint16(word | bit) : quint16(word & ~bit);
}
// A switch register is on when its bit 0 is set; the other bits carry nothing.
constexpr bool switchOn(quint16 word) { return isSet(word, 1); }
} // namespace InputFlags
