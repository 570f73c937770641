#pragma once

#include <QByteArray>
#include <QVector>

// A captured step response as comma-separated values, one row per sample:
// its number (from 1), its time index in the plot (from 0), the measured
// current and, on every row so a spreadsheet can filter by them, the test
// current and the gains of the capture. Numbers in their shortest form.
QByteArray captureCsv(const QVector<float> &stepResponse, float testCurrent, float kp, float ki);
