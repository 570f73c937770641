#pragma once

#include <QList>
#include <QString>
#include <optional>

// The numbered ticks of one axis of the step-response plot: round steps of
// 1, 2 or 5 times a power of ten, as many as fit the axis's length in pixels
// at the least spacing, each with its text. The texts carry as many decimals
// as the step needs, so neighbouring ticks never read the same.
struct PlotAxisTicks {
    struct Tick {
        double value = 0;
        QString text;
    };

    double step = 0;
    int decimals = 0;
    QList<Tick> ticks;

    // Ticks from `from` to `to` (either order) along `lengthPx` pixels, at
    // least `leastSpacingPx` apart. Nothing for an empty or unusable range.
    static PlotAxisTicks along(double from, double to, double lengthPx, double leastSpacingPx);

    // A tick's text: the value with the axis's decimals, "0" for zero and a
    // true minus sign for negative values.
    static QString textOf(double value, int decimals);
};

// The time axis under the plot: samples, and where the sample period is
// known, the same instant in milliseconds ("50 · 1.25 ms"). Its title names
// the samples; the ticks name their milliseconds.
namespace PlotTimeAxis {
QString title();
// The decimals of the times of ticks `stepSamples` apart: as many as the
// step in milliseconds needs, at most 3.
int msDecimals(double stepSamples, double samplePeriodMs);
QString tickText(double sample, int sampleDecimals, std::optional<double> samplePeriodMs, int msDecimals);
} // namespace PlotTimeAxis
