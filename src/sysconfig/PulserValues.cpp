#include "sysconfig/PulserValues.h"

#include "params/Numbers.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double registerMax = 65535;
constexpr double maxDistance = 655;

// Repeats and interval have no documented range; a number that a register
// cannot hold is limited to what it can, so nothing else is ever sent.
float registerValue(double value)
{
    return float(std::clamp(value, 0.0, registerMax));
}
} // namespace

PulserValues PulserValues::take(bool bidirectional, bool positive, const QString &repeats, const QString &distance,
                                const QString &interval)
{
    PulserValues values;
    values.bidirectional = bidirectional ? 1 : 0;
    values.positive = positive ? 1 : 0;
    values.repeats = registerValue(Numbers::leadingNumber(repeats));
    values.distance = registerValue(float(Numbers::leadingNumber(distance)) * 100.0f);
    values.interval = registerValue(Numbers::leadingNumber(interval));
    return values;
}

std::optional<QString> PulserValues::distanceReplacement(const QString &text)
{
    const double number = Numbers::leadingNumber(text);
    if (number < 0)
        return QStringLiteral("0");
    if (number > maxDistance)
        return QStringLiteral("655");
    return std::nullopt;
}

int sliderValueFor(double number, int minimum, int maximum)
{
    const double rounded = std::nearbyint(std::clamp(number, double(minimum), double(maximum)));
    return int(rounded);
}
