#pragma once

#include <QString>
#include <QtGlobal>

#include <array>

// The fault kinds a record of the drive's fault history can hold, one bit of
// the record's low byte each. Bits 5 and 7 and the high byte carry nothing.
enum class FaultKind { OverCurrent, OverVoltage, UnderVoltage, PhaseError, Stall, TrackingError };

struct FaultKindInfo {
    FaultKind kind;
    int bit;           // in the record's low byte
    int row;           // indicator row in the error trace grid
    QString name;      // how tools and assistive technology name the fault
    QString rowTitle;  // the grid's row title
    bool shown;        // under-voltage and tracking error have hidden rows
};

namespace FaultKinds {
inline constexpr int count = 6;

// In bit order.
const std::array<FaultKindInfo, count> &all();
const FaultKindInfo &info(FaultKind kind);
// The kind drawn in an indicator row, or nullptr for the rows no kind uses.
const FaultKindInfo *atRow(int row);
} // namespace FaultKinds
