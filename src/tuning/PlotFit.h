#pragma once

#include "tuning/PlotView.h"

#include <QList>
#include <QVector>
#include <optional>

// The view "Fit" zooms to: the drawn responses from the step (sample 0) to
// where the slowest of them has settled, and from the lowest to the highest
// current among them, zero and the test current included, with a margin of
// a tenth of the extent at the top, the bottom and the right.
namespace PlotFit {
constexpr double margin = 0.1;
// Samples shown at the least, so a fast step still shows its rise.
constexpr int leastSamples = 10;

std::optional<PlotView::View> viewOf(const QList<QVector<float>> &curves, float testCurrent);
} // namespace PlotFit
