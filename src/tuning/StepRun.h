#pragma once

#include "tuning/StepMetrics.h"

#include <QDateTime>
#include <QString>
#include <QVector>

// One step test as it was taken: the captured response with the gains and
// test current it ran with, when, by what (a Start, the gain search, or a
// file it was opened from), and its figures.
struct StepRun {
    QVector<float> stepResponse; // amperes, one entry per sample
    float kp = 0;
    float ki = 0;
    float testCurrent = 0;       // amperes
    QDateTime taken;             // UTC
    QString source;
    StepMetrics metrics;

    static StepRun of(QVector<float> stepResponse, float kp, float ki, float testCurrent, QString source,
                      QDateTime taken = QDateTime::currentDateTimeUtc());
};
