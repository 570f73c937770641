#pragma once

#include <QtGlobal>

// The current loop's values that outlive the tuning window: the program owns
// them, and a window opened again starts from what the last one left.
struct TuningValues {
    float currentKp = 0;
    float currentKi = 0;
    float testCurrent = 0;  // amperes, 0 to 5
    qint16 sampleCount = 0; // 200 once a capture has been taken
};
