#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <span>

// The five number boxes of the motor settings: what each accepts, what
// replaces a value outside that, how it travels to the drive and whether the
// box then shows what the drive holds.
struct NumberBoxRule {
    int index;               // of the Text1 box
    QString label;
    int reg;
    double lowest;           // values below it are replaced (at or below it when lowestExcluded)
    bool lowestExcluded;
    double highest;          // values above it are replaced
    QString aboveText;
    QString belowText;
    QString message;
    QString title;
    bool amperes;            // travels as value x 1024 and reads back as "0.00"
    bool readBack;
};

// What a change of a box comes to: the text that replaces the entry (with
// the rule's message) when it lies outside the accepted range, and the value
// to write in register units.
struct NumberBoxChange {
    std::optional<QString> replacement;
    float written = 0;
};

namespace NumberBoxRules {
std::span<const NumberBoxRule> all();
const NumberBoxRule *forIndex(int index);

NumberBoxChange change(const NumberBoxRule &rule, const QString &text);
// The box's text for a register value read back from the drive.
QString shown(const NumberBoxRule &rule, quint16 word);
} // namespace NumberBoxRules
