#pragma once

#include <QtGlobal>
#include <optional>

// Rounds a value held in register units to the 16-bit word that goes on the
// line: nearest integer, a tie to the even one. A value that does not round
// into 0-65535 (or is not a number) has no word and must never be sent.
std::optional<quint16> toRegisterWord(double value);
