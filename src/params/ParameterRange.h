#pragma once

#include "params/ParameterSet.h"

#include <QList>
#include <optional>

// The range a parameter accepts, as its range text gives it ("0--3000",
// "0.1--8.2 Unit0.1A", "0.2~20 ohm", "0 OR 1"). A value is judged as the
// grid would show it after a round trip through its register word, so a
// value read from the drive at the edge of its range stays inside.
struct ParameterRange {
    float low = 0;
    float high = 0;
    bool onlyEnds = false; // "0 OR 1": one of the two, nothing between

    // None for a parameter whose range text gives no range.
    static std::optional<ParameterRange> of(const ParameterInfo &parameter);
    bool holds(const ParameterInfo &parameter, float value) const;

    // The rows whose value lies outside its parameter's range or fits no register.
    static QList<int> rowsOutside(const ParameterValues &values);
};
