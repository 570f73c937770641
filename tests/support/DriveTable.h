#pragma once

#include "tuning/CurrentLoopGains.h"
#include "tuning/TuneTarget.h"

#include <QList>
#include <QString>
#include <QStringList>

// The 27 drives the tool does not know (the three test motors x gain scaling
// 1/4, 1 and 4 x computation delay 1-3 samples, fresh noise in every
// capture), each tuned from Kp 1000 / Ki 200 at 1 A to a 5 % target on the
// physics alone: the step tests used, the rise against a finer grid's choice
// by the same rule and against its fastest rise, the overshoot on five
// re-tests and at a third of the test current.
namespace DriveTable {
struct Row {
    QString drive;             // "2 ohm/2 mH x0.25 d3"
    int tests = 0;
    CurrentLoopGains chosen;
    float rise = 0;
    float gridRise = 0;        // the grid's choice by the same rule; 0: none
    float fastestRise = 0;     // the grid's shortest rise; 0: none
    float worstRetest = 0;     // percent
    float atThird = 0;         // percent
    bool holds = false;        // all re-tests meet the target, within the overshoot at a third
    QStringList notes;         // the search's notes and models

    // A drive the grid can tune: its choice rises within the window's first 60 samples.
    bool reachable() const { return gridRise > 0 && gridRise <= 60; }
};

// identifyFirst off: the search without a model alone, to compare. The
// drives' noise series start at firstSeed, one seed a drive.
QList<Row> run(bool identifyFirst = true, quint32 firstSeed = 1);
// The table as text, one line a drive under a heading.
QStringList lines(const QList<Row> &rows);
} // namespace DriveTable
