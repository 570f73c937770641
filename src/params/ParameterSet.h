#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <array>
#include <optional>

// One parameter of the drive's parameter set, as the parameter window shows it.
struct ParameterInfo {
    QString name;          // shown letter for letter
    int reg;               // drive register
    bool scaledBy1024;     // amperes or ohms held as value x 1024
    QString rangeText;     // shown only, never checked
    float defaultValue;    // in display units

    // What the parameter window shows for a register word: scaled values
    // divided by 1024 and rounded to two decimals (128 -> 0.12, 1030 -> 1.01).
    float displayValue(quint16 word) const;
    // The value a register word stands for, exactly: a scaled word divided by
    // 1024 (exact in single precision), so writing it back sends the same word.
    float exactValue(quint16 word) const;
    // What the parameter window shows for a value it holds: scaled values
    // rounded to two decimals, a tie to the even digit.
    float shownValue(float value) const;
    // A value as a number text that reads back to the same register word:
    // scaled values with the fewest decimals that do (1030/1024 -> "1.006",
    // 1 -> "1", 1.5 -> "1.5"), others in their shortest form.
    QString exactText(float value) const;
    // The same in a parameter file's layout: " 1.006 ", " .5 ".
    QString fileText(float value) const;
    // The value in register units that writing a shown value sends.
    float registerValue(float shown) const;
    // The word on the wire; nothing when the value does not round into 0-65535.
    std::optional<quint16> registerWord(float shown) const;
};

constexpr int parameterCount = 21;

// Values of the 21 parameters, in display units, in parameterSet order.
using ParameterValues = std::array<float, parameterCount>;

// The fixed, ordered table of the drive parameters. Row order is the order of
// the grid rows, of the reads and writes of the parameter window and of the
// lines of a parameter file.
const std::array<ParameterInfo, parameterCount> &parameterSet();

// The names of parameterSet, in order.
QStringList parameterNames();

// The defaults of parameterSet, in order.
ParameterValues parameterDefaults();
