#include "tuning/gui/StepPlotColours.h"

#include <array>
#include <cmath>

namespace {
// Blue, purple, magenta, cyan, gold, olive, violet, steel blue: apart from
// each other and from the plot's own lines.
const std::array<QColor, 8> firstColours {{
    {31, 100, 200}, {140, 70, 190}, {210, 60, 170}, {0, 160, 190},
    {200, 160, 0}, {150, 150, 20}, {90, 60, 240}, {60, 130, 160},
}};

// Hue bands left to the runs: between the greens and the orange-reds.
constexpr double firstHue = 175;
constexpr double lastHue = 335;
constexpr double goldenAngle = 137.50776405;
} // namespace

QColor StepPlotColours::ofRun(int id)
{
    const int index = id < 1 ? 0 : id - 1;
    if (index < int(firstColours.size()))
        return firstColours[size_t(index)];
    const int n = index - int(firstColours.size());
    const double turn = std::fmod(n * goldenAngle, 360.0) / 360.0;
    const double hue = (firstHue + turn * (lastHue - firstHue)) / 360.0;
    static constexpr double values[] = {0.82, 0.63, 0.94};
    static constexpr double saturations[] = {0.78, 0.9, 0.6};
    const int shade = n % 3;
    return QColor::fromHsvF(float(hue), float(saturations[shade]), float(values[shade]));
}

bool StepPlotColours::isReserved(const QColor &colour)
{
    const int hue = colour.hsvHue();
    if (hue < 0 || colour.hsvSaturation() < 60)
        return true; // greys
    if (colour.value() < 110)
        return true; // as dark as the zero line
    return hue < 40 || hue > 350 || (hue >= 70 && hue <= 165);
}
