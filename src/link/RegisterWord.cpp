#include "link/RegisterWord.h"

#include <cmath>

std::optional<quint16> toRegisterWord(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // std::nearbyint rounds half to even in the default rounding mode.
    const double rounded = std::nearbyint(value);
    if (rounded < 0.0 || rounded > 65535.0)
        return std::nullopt;
    return quint16(rounded);
}
