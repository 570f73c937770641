#pragma once

#include <QString>

// Texts of the current-loop tuning window, as the drive's users know them.
namespace TuningTexts {
inline const QString windowTitle = QStringLiteral("Current Tuning");
inline const QString kpLabel = QStringLiteral("Kp:");
inline const QString kiLabel = QStringLiteral("Ki:");
inline const QString testCurrentLabel = QStringLiteral("I-test:");
inline const QString start = QStringLiteral("Start");
inline const QString autoTune = QStringLiteral("Auto");
inline const QString autoCloses = QStringLiteral("Current loop testing interface will be closed!");
inline const QString autoClosesTitle = QStringLiteral("prompt");
} // namespace TuningTexts
