#pragma once

#include <QColor>

// The colours of the runs drawn on the step-response plot. The plot's own
// lines have theirs (the capture green, the setpoint orange-red, the zero
// line dark blue, the previous capture grey); a run's colour stays apart from
// those: no green, no orange or red, nothing as dark as the zero line or as
// grey as the grid. The first runs get hand-picked colours far apart from each
// other; later ones step round the remaining hues by the golden angle at
// three lightnesses, so no two of the runs a history keeps share a colour.
namespace StepPlotColours {
QColor ofRun(int id);
// Whether a colour is kept for the plot's own lines.
bool isReserved(const QColor &colour);
} // namespace StepPlotColours
