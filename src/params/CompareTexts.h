#pragma once

#include <QString>

// Texts of the comparison between the parameter window's grid and the drive.
namespace CompareTexts {
inline const QString compareWithDrive = QStringLiteral("Compare with drive\u2026");

// The view's title carries the count: "Compare with drive: 3 of 21 differ".
inline const QString title = QStringLiteral("Compare with drive: %1 of %2 differ");

inline const QString parameterColumn = QStringLiteral("Parameter");
inline const QString registerColumn = QStringLiteral("Register");
inline const QString gridColumn = QStringLiteral("Grid");
inline const QString driveColumn = QStringLiteral("Drive");
inline const QString defaultColumn = QStringLiteral("Default");
inline const QString differenceColumn = QStringLiteral("Difference");

// The Difference column.
inline const QString differs = QStringLiteral("differs");
inline const QString differsAfterWriting = QStringLiteral("written, drive holds another value");
inline const QString written = QStringLiteral("written, read back equal");
inline const QString notRead = QStringLiteral("not read back");
inline const QString doesNotFit = QStringLiteral("does not fit a register");
inline const QString notTaken = QStringLiteral("not taken, drive holds another value");
inline const QString notConfirmed = QStringLiteral("not confirmed, read back equal");

// The Parameter column names a row as the register map does; a set that
// renames it shows its own name beside: "PeakCurrent (set: Peak A)".
inline const QString nameBesideSetName = QStringLiteral("%1 (set: %2)");

inline const QString agreeSummary = QStringLiteral("The drive holds every value of the grid.");
inline const QString differSummary = QStringLiteral(
    "%1 of %2 parameters differ. Values are compared as the register words that writing them sends.");
inline const QString writtenSummary = QStringLiteral("Wrote %1 parameters and read them back. %2");
inline const QString writtenSummaryOne = QStringLiteral("Wrote 1 parameter and read it back. %1");
inline const QString stillDifferSummary = QStringLiteral("%1 of %2 parameters still differ.");
inline const QString readBackIncomplete = QStringLiteral("Wrote %1 parameters; the read-back did not complete.");
inline const QString readBackIncompleteOne = QStringLiteral("Wrote 1 parameter; the read-back did not complete.");
// Before the rest of the summary after Write differences: each row whose write gave up.
inline const QString notTakenSummary = QStringLiteral("The drive did not take %1.");

inline const QString writeDifferences = QStringLiteral("Write differences");
inline const QString takeDriveValues = QStringLiteral("Take drive values");
inline const QString close = QStringLiteral("Close");
inline const QString checkAfterWriteRam = QStringLiteral("Check the drive after Write RAM");

inline const QString nothingToCompare = QStringLiteral(
    "There is nothing to compare yet: read the drive or open a parameter file first.");
} // namespace CompareTexts
