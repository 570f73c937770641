/*
 * Derives a parameter's accepted range from its range text and checks grid values against it;
 * rowsOutside applies the check to every row of a value set.
 */
#include "params/ParameterRange.h"

#include <QRegularExpression>

#include <cmath>

std::optional<ParameterRange> ParameterRange::of(const ParameterInfo &parameter)
{
    // Only the leading "number separator number" is read, and any unit text after it is ignored.
    // The numbers may start with a dot but carry no sign.
    static const QRegularExpression pattern(QStringLiteral("^\\s*([0-9]*\\.?[0-9]+)\\s*(--|~| OR )\\s*([0-9]*\\.?[0-9]+)"));
    const QRegularExpressionMatch match = pattern.match(parameter.rangeText);
    if (!match.hasMatch())
        return std::nullopt;
    ParameterRange range;
    range.low = match.captured(1).toFloat();
    range.high = match.captured(3).toFloat();
    range.onlyEnds = match.captured(2) == QStringLiteral(" OR ");
    return range;
}

bool ParameterRange::holds(const ParameterInfo &parameter, float value) const
{
    const std::optional<quint16> word = parameter.registerWord(value);
    if (!word)
        return false;
    // The value goes to its register word and back, then is rounded as the grid would show it. The
    // range is tested against that shown value, not against the raw float.
    const float shown = parameter.shownValue(parameter.exactValue(*word));
    if (onlyEnds)
        return shown == low || shown == high;
    return shown >= low && shown <= high;
}

QList<int> ParameterRange::rowsOutside(const ParameterValues &values)
{
    QList<int> rows;
    for (int row = 0; row < parameterCount; ++row) {
        const ParameterInfo &parameter = parameterSet()[size_t(row)];
        const float value = values[size_t(row)];
        const std::optional<ParameterRange> range = of(parameter);
        // A parameter whose text gives no range only has to fit a register. A non-finite value is
        // listed even when a word came out of it.
        const bool fits = range ? range->holds(parameter, value) : parameter.registerWord(value).has_value();
        if (!fits || !std::isfinite(value))
            rows << row;
    }
    return rows;
}
