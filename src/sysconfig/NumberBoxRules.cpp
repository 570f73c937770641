/*
 * Keeps the rules of the five motor-setting number boxes in a static table, finds a rule by its
 * box index, turns typed text into the value to write, and turns a register word back into the
 * box's text. change replaces text outside a rule's range with that rule's bound text and writes
 * the bound instead.
 */
#include "sysconfig/NumberBoxRules.h"

#include "params/DriveUnits.h"
#include "params/Numbers.h"
#include "sysconfig/SysConfigTexts.h"

#include <array>

namespace {
using namespace SysConfigTexts;

// The bounds differ from the message texts in places; the drive's users know
// both as they stand.
const std::array<NumberBoxRule, 5> &rules()
{
    // The fields follow NumberBoxRule's order: index, label, reg, lowest, lowestExcluded, highest,
    // aboveText, belowText, message, title, amperes, readBack. Only the peak current box excludes
    // its lowest value and travels in amperes.
    static const std::array<NumberBoxRule, 5> table {{
        {9, QStringLiteral("PeakCur(A):"), 31, 0, true, 8.3, QStringLiteral("8.2"), QStringLiteral("0"),
         peakCurrentMessage, promptFullWidth, true, true},
        {8, QStringLiteral("MircoStep:"), 32, 1, false, 512, QStringLiteral("512"), QStringLiteral("1"),
         microStepMessage, promptAscii, false, false},
        {5, QStringLiteral("Elec Damp:"), 153, 1, false, 6000, QStringLiteral("6000"), QStringLiteral("0"),
         dampingMessage, promptFullWidth, false, true},
        {0, QStringLiteral("Idle Current(%):"), 78, 0, false, 100, QStringLiteral("100"), QStringLiteral("0"),
         idleCurrentMessage, promptAscii, false, true},
        {1, QStringLiteral("Idle time(ms):"), 79, 1, false, 10000, QStringLiteral("10000"), QStringLiteral("1"),
         idleTimeMessage, promptAscii, false, true},
    }};
    return table;
}
} // namespace

namespace NumberBoxRules {

std::span<const NumberBoxRule> all()
{
    return rules();
}

const NumberBoxRule *forIndex(int index)
{
    for (const NumberBoxRule &rule : rules()) {
        // This is a linear search over the five rules; an index with no rule, such as 2, gives
        // nullptr.
        if (rule.index == index)
            return &rule;
    }
    return nullptr;
}

NumberBoxChange change(const NumberBoxRule &rule, const QString &text)
{
    NumberBoxChange result;
    const double typed = Numbers::leadingNumber(text);
    double value = typed;
    // Above the highest value the above text is used, otherwise the below text. For peak current,
    // "9" exceeds 8.3 and becomes "8.2", while "0" equals the excluded lowest and becomes "0".
    if (typed > rule.highest)
        result.replacement = rule.aboveText;
    else if (typed < rule.lowest || (rule.lowestExcluded && typed == rule.lowest))
        result.replacement = rule.belowText;
    if (result.replacement)
        value = Numbers::leadingNumber(*result.replacement);
    result.written = rule.amperes ? toDriveUnits(float(value)) : float(value);
    return result;
}

QString shown(const NumberBoxRule &rule, quint16 word)
{
    // Amperes are converted back from drive units and shown with two decimals; every other word is
    // shown as its integer.
    if (rule.amperes)
        return Numbers::fixedTwoDecimals(fromDriveUnits(float(word)));
    return QString::number(word);
}

} // namespace NumberBoxRules
