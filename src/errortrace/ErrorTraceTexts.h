#pragma once

#include <QString>

// Texts of the error trace window, shown exactly as the drive's users know them.
namespace ErrorTraceTexts {
inline const QString windowTitle = QStringLiteral("Error Trace");
inline const QString errCounter = QStringLiteral("ErrCounter:");
inline const QString clearAll = QStringLiteral("Clear All");

// What an indicator tells assistive technology and its tooltip.
inline const QString recorded = QStringLiteral("Record %1: %2, recorded");
inline const QString none = QStringLiteral("Record %1: %2, none");
inline const QString unusedRow = QStringLiteral("Record %1, row %2: not used");

// The port closed while the window read or cleared the drive's history.
inline const QString readCutByClose = QStringLiteral("The port was closed: the fault history was not read.");
inline const QString clearCutByClose = QStringLiteral(
    "The port was closed: Clear All may not have been carried out; the indicators show the history from before.");
inline const QString rereadCutByClose = QStringLiteral(
    "The port was closed: the fault history was cleared but not read again.");
inline const QString portClosedTitle = QStringLiteral("Port closed");
} // namespace ErrorTraceTexts
