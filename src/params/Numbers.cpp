/*
 * Converts single-precision values to and from text. shortestText gives up to 7 significant digits
 * with an upper-case exponent, and parameterFileText lays that text out with a sign column and no
 * leading zero. leadingNumber reads a lenient prefix, while parseNumber accepts only a whole-text
 * number. The two rounding helpers break ties to even and away from zero.
 */
#include "params/Numbers.h"

#include <QRegularExpression>

#include <cfloat>
#include <cmath>

namespace Numbers {

QString shortestText(float value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-Inf") : QStringLiteral("Inf");
    // This also catches -0, which compares equal to 0, so "-0" never appears.
    if (value == 0.0f)
        return QStringLiteral("0");
    // %g with 7 digits drops trailing zeros and switches to an exponent only
    // beyond what 7 digits can show in plain form.
    QString text = QString::number(double(value), 'g', 7);
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    if (e >= 0)
        text[e] = QLatin1Char('E');
    return text;
}

double leadingNumber(const QString &text)
{
    static const QRegularExpression leading(
        QStringLiteral("^\\s*([+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?)"));
    const auto match = leading.match(text);
    if (!match.hasMatch())
        return 0.0;
    bool ok = false;
    const double value = match.captured(1).toDouble(&ok);
    // An overflowing prefix such as "1e999" converts to infinity and falls back to 0.
    return ok && std::isfinite(value) ? value : 0.0;
}

std::optional<float> parseNumber(const QString &text)
{
    static const QRegularExpression whole(
        QStringLiteral("^[ \\t]*([+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?)[ \\t]*$"));
    const auto match = whole.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = match.captured(1).toDouble(&ok);
    // The double may be finite yet too large for a float: "1e39" is refused rather than becoming
    // infinity.
    if (!ok || !std::isfinite(value) || std::fabs(value) > double(FLT_MAX))
        return std::nullopt;
    return float(value);
}

double roundHalfEven(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    // std::nearbyint rounds half to even in the default rounding mode.
    return std::nearbyint(value * scale) / scale;
}

QString fixedTwoDecimals(double value)
{
    const double rounded = std::round(value * 100.0) / 100.0;
    // A value such as -0.001 rounds to -0, which would print as "-0.00"; the comparison turns it
    // into 0.00.
    return QString::number(rounded == 0.0 ? 0.0 : rounded, 'f', 2);
}

QString parameterFileText(float value)
{
    return parameterFileLayout(shortestText(value));
}

QString parameterFileLayout(const QString &number)
{
    const bool negative = number.startsWith(QLatin1Char('-'));
    QString digits = negative ? number.mid(1) : number;
    // "-0.5" loses its minus sign above and its zero here, then gets the sign back: "-.5 ".
    if (digits.startsWith(QLatin1String("0.")))
        digits.remove(0, 1);
    return (negative ? QLatin1Char('-') : QLatin1Char(' ')) + digits + QLatin1Char(' ');
}

} // namespace Numbers
