#pragma once

#include <QString>

// Texts of the system configuration window, exactly as the drive's users know them.
namespace SysConfigTexts {
inline const QString windowTitle = QStringLiteral("SystemConfig");

inline const QString peakCurrentMessage = QStringLiteral("Please insert suitable Peak Current 0 to 8.2A \uFF01");
inline const QString microStepMessage = QStringLiteral("Micro step range is 1 to 512\uFF01");
inline const QString dampingMessage = QStringLiteral("Electronic damping range is 0 to 6000 \uFF01");
inline const QString idleCurrentMessage = QStringLiteral("Please insert suitable Idle Current(0\uFF5E100)\uFF01");
inline const QString idleTimeMessage = QStringLiteral("Please insert suitable Idle Time(0\uFF5E1000)\uFF01");
inline const QString promptFullWidth = QStringLiteral("Prompt\uFF01");
inline const QString promptAscii = QStringLiteral("Prompt!");

inline const QString distanceMessage = QStringLiteral("Input should be\uFF1A0\uFF5E655");
// Messages documented with the application's default title carry its name.
inline const QString applicationTitle = QStringLiteral("Tunevo");
inline const QString closePulserFirst = QStringLiteral("Please Close the InternerPulser!");
// Stop's write gave up and the run register could not be read back.
inline const QString pulserMayRun =
    QStringLiteral("Stop did not reach the drive: the internal pulser may still be running.");

inline const QString lowActiveEna = QStringLiteral("Low-active ENA");
inline const QString highActiveEna = QStringLiteral("High-active ENA");
// The port closed while the window read the drive's settings.
inline const QString loadCutByClose = QStringLiteral(
    "The port was closed: the system configuration was read only in part (%1 of %2 registers); close the window and open it again.");
inline const QString portClosedTitle = QStringLiteral("Port closed");
} // namespace SysConfigTexts
