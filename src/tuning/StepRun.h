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
    bool fromFile = false;       // opened from a history file, not taken in this run
    StepMetrics metrics;

    // The source as the table, the plot and the support bundle show it: on
    // one line (a file's text cannot start lines of its own), marked when
    // the run came from a file.
    QString shownSource() const;

    static StepRun of(QVector<float> stepResponse, float kp, float ki, float testCurrent, QString source,
                      QDateTime taken = QDateTime::currentDateTimeUtc());
};
