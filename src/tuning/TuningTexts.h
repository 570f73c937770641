#pragma once

#include <QString>

// Texts of the current-loop tuning window, as the drive's users know them.
namespace TuningTexts {
inline const QString windowTitle = QStringLiteral("Current Tuning");
inline const QString kpLabel = QStringLiteral("Kp:");
inline const QString kiLabel = QStringLiteral("Ki:");
inline const QString testCurrentLabel = QStringLiteral("I-test:");
inline const QString start = QStringLiteral("Start");
// The port closed during a step test: what it did not do.
inline const QString stepEndedByClose = QStringLiteral(
    "The port was closed: the step test ended there and no capture was read. "
    "The drive may still be in test mode.");
inline const QString portClosedTitle = QStringLiteral("Port closed");
inline const QString autoTune = QStringLiteral("Auto");
inline const QString autoCloses = QStringLiteral("Current loop testing interface will be closed!");
inline const QString autoClosesTitle = QStringLiteral("prompt");
} // namespace TuningTexts
