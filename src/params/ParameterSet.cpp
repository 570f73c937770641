/*
 * Converts between parameter values as the grid shows them and the 16-bit register words the drive
 * holds, and keeps the fixed table of the 21 parameters. Scaled rows pass through the drive-unit
 * conversion, and every other row uses the value as the word itself. exactText and fileText search
 * for a number text that reads back to the same word. That way a saved file and a register write
 * from the same value agree.
 */
#include "params/ParameterSet.h"

#include "link/RegisterWord.h"
#include "params/DriveUnits.h"
#include "params/Numbers.h"

float ParameterInfo::displayValue(quint16 word) const
{
    if (!scaledBy1024)
        return float(word);
    // Rounds to two decimals with ties to even in double precision, then narrows the result back
    // to float.
    return float(Numbers::roundHalfEven(double(fromDriveUnits(float(word))), 2));
}

float ParameterInfo::exactValue(quint16 word) const
{
    return scaledBy1024 ? fromDriveUnits(float(word)) : float(word);
}

float ParameterInfo::shownValue(float value) const
{
    return scaledBy1024 ? float(Numbers::roundHalfEven(double(value), 2)) : value;
}

QString ParameterInfo::exactText(float value) const
{
    const std::optional<quint16> word = registerWord(value);
    // Words 1/1024 apart need at most four decimals; the limit only guards.
    constexpr int mostDecimals = 9;
    // The search runs only for scaled values that fit a register. When value fits no word, word is
    // empty and the shortest text is used.
    if (scaledBy1024 && word) {
        // Tries 0, 1, 2 and more decimals, and takes the first text whose parsed value maps to the
        // same word as value. For 1030/1024, "1" and "1.0" land on other words, and three decimals
        // give "1.006".
        for (int decimals = 0; decimals <= mostDecimals; ++decimals) {
            QString text = QString::number(double(value), 'f', decimals);
            const std::optional<float> readBack = Numbers::parseNumber(text);
            // A text that fails to parse or lands on a different word is skipped, and the next
            // decimal count is tried.
            if (!readBack || registerWord(*readBack) != word)
                continue;
            // A small negative value can print as "-0" and read back as zero; dropping the sign
            // leaves "0". The comparison also holds for a negative zero.
            if (text.startsWith(QLatin1Char('-')) && *readBack == 0.0f)
                text.remove(0, 1);
            return text;
        }
    }
    // Reached by unscaled values, by values that fit no register, and by scaled values that no
    // count up to nine decimals reproduces.
    return Numbers::shortestText(value);
}

QString ParameterInfo::fileText(float value) const
{
    return Numbers::parameterFileLayout(exactText(value));
}

float ParameterInfo::registerValue(float shown) const
{
    return scaledBy1024 ? toDriveUnits(shown) : shown;
}

std::optional<quint16> ParameterInfo::registerWord(float shown) const
{
    // The value is widened to double before toRegisterWord, which decides whether it rounds into a
    // word.
    return toRegisterWord(double(registerValue(shown)));
}

const std::array<ParameterInfo, parameterCount> &parameterSet()
{
    // Built once on the first call. Each entry is name, register, scaled flag, range text and
    // default in display units. Position in this list decides which register each file line and
    // each read or write belongs to, so reordering entries changes that mapping.
    static const std::array<ParameterInfo, parameterCount> set {{
        {QStringLiteral("Current Loop Proportional Gain"), 0, false, QStringLiteral("0--3000"), 1000},
        {QStringLiteral("Current Loop Integral Gain"), 1, false, QStringLiteral("0--1000"), 200},
        {QStringLiteral("PeakCurrent"), 31, true, QStringLiteral("0.1--8.2 Unit0.1A"), 1},
        {QStringLiteral("MircoStep"), 32, false, QStringLiteral("1--512"), 1},
        {QStringLiteral("Amplitude 1"), 64, false, QStringLiteral("0--3500"), 0},
        {QStringLiteral("Phase 1"), 65, false, QStringLiteral("0--1608"), 0},
        {QStringLiteral("Amplitude 2"), 68, false, QStringLiteral("0--3500"), 0},
        {QStringLiteral("Phase 2"), 69, false, QStringLiteral("0--1608"), 0},
        {QStringLiteral("Amplitude 3"), 72, false, QStringLiteral("0--256"), 128},
        {QStringLiteral("Phase 3"), 73, false, QStringLiteral("0--256"), 128},
        {QStringLiteral("Idle Current"), 78, false, QStringLiteral("0--100 Unit\uFF1A%"), 50},
        {QStringLiteral("Idle time"), 79, false, QStringLiteral("10--3000 Unit\uFF1Ams"), 2000},
        {QStringLiteral("Filtering Enable"), 80, false, QStringLiteral("0 OR 1"), 0},
        {QStringLiteral("Electronic Damp"), 153, false, QStringLiteral("0--6000"), 1000},
        {QStringLiteral("Pulse input mode choice"), 255, false, QString(), 0},
        {QStringLiteral("Phase Error Detection"), 149, false, QStringLiteral("0 OR 1"), 1},
        {QStringLiteral("active ENA"), 150, false, QStringLiteral("0 OR 1"), 1},
        {QStringLiteral("Alarm Signal"), 151, false, QStringLiteral("0 OR 1"), 0},
        {QStringLiteral("Sensorless Stall Detection"), 152, false, QStringLiteral("0 OR 1"), 1},
        {QStringLiteral("resistance"), 74, true, QStringLiteral("0.2~20 ohm"), 2},
        {QStringLiteral("ENA Reset"), 148, false, QStringLiteral("0 OR 1"), 1},
    }};
    return set;
}

QStringList parameterNames()
{
    QStringList names;
    for (const auto &p : parameterSet())
        names << p.name;
    return names;
}

ParameterValues parameterDefaults()
{
    ParameterValues values {};
    for (int row = 0; row < parameterCount; ++row)
        values[row] = parameterSet()[row].defaultValue;
    return values;
}
