/*
 * Holds the fixed table of known fault kinds in bit order, and looks entries up by kind or by
 * indicator row.
 */
#include "errortrace/FaultKind.h"

namespace FaultKinds {

const std::array<FaultKindInfo, count> &all()
{
    // Each kind's row equals its bit, so bit 5 and rows 5 and 7 to 15 have no entry; UnderVoltage
    // and TrackingError are marked as not shown.
    static const std::array<FaultKindInfo, count> kinds {{
        {FaultKind::OverCurrent, 0, 0, QStringLiteral("OverCurrent"), QStringLiteral("OverCurrent"), true},
        {FaultKind::OverVoltage, 1, 1, QStringLiteral("OverVoltage"), QStringLiteral("OverVoltage"), true},
        {FaultKind::UnderVoltage, 2, 2, QStringLiteral("UnderVoltage"), QStringLiteral("\u6B20  \u538B"), false},
        {FaultKind::PhaseError, 3, 3, QStringLiteral("PhaseErr"), QStringLiteral("PhaseErr"), true},
        {FaultKind::Stall, 4, 4, QStringLiteral("Stall"), QStringLiteral("Stall"), true},
        {FaultKind::TrackingError, 6, 6, QStringLiteral("TrackingError"),
         QStringLiteral("\u8DDF\u8E2A\u8BEF\u5DEE"), false},
    }};
    return kinds;
}

const FaultKindInfo &info(FaultKind kind)
{
    for (const FaultKindInfo &entry : all()) {
        if (entry.kind == kind)
            return entry;
    }
    return all().front(); // every kind is in the table
}

const FaultKindInfo *atRow(int row)
{
    for (const FaultKindInfo &entry : all()) {
        if (entry.row == row)
            return &entry;
    }
    // Row 5 and rows 7 to 15 give nullptr; the window then draws no title for them, and the
    // indicator names them as unused rows.
    return nullptr;
}

} // namespace FaultKinds
