/*
 * Holds the main window's fixed texts as shared string constants, grouped by where they appear:
 * the caption, the menu bar and its commands, the two messages that guard the drive windows, and
 * the status bar labels.
 */
#pragma once

#include <QString>

// Captions and messages of the main window, exactly as the drive's users know them.
namespace ShellTexts {
inline const QString mainCaption = QStringLiteral("Digital Stepper - Tunevo");

// Menu bar.
inline const QString optionMenu = QStringLiteral("Option");
// The menu titles are single words without blanks, except the command texts below, which keep
// their own spacing.
inline const QString tuningMenu = QStringLiteral("Tuning");
inline const QString errorTraceMenu = QStringLiteral("ErrorTrace");
inline const QString aboutMenu = QStringLiteral("About");
inline const QString comConfiguration = QStringLiteral("Com Configuration");
inline const QString readWriteParameters = QStringLiteral("Read/write driver parameter "); // trailing blank is part of it
inline const QString exitCommand = QStringLiteral("Exit");
// systemConfig and errorTrace match the captions PlaceholderDriveWindow gives those windows;
// currentLoop does not, because that window is captioned Current Tuning.
inline const QString currentLoop = QStringLiteral("CurrentLoop");
inline const QString systemConfig = QStringLiteral("SystemConfig");
inline const QString errorTrace = QStringLiteral("Error Trace");
inline const QString productInformation = QStringLiteral("Product Information");
inline const QString contactUs = QStringLiteral("Contact us");

// The drive-window rule.
inline const QString configureComFirst = QStringLiteral("Please configure COM first!");
inline const QString configureComFirstTitle = QStringLiteral("Com Error\uFF01");
inline const QString closeOtherWindowFirst = QStringLiteral("Please shut down the other window first!");
inline const QString closeOtherWindowFirstTitle = QStringLiteral("Prompt!");

// Status bar.
inline const QString statusLabel = QStringLiteral("Status:");
// Each label ends in a colon, and the values shown after the labels are not part of these texts.
inline const QString dateLabel = QStringLiteral("Date:");
inline const QString timeLabel = QStringLiteral("Time:");
} // namespace ShellTexts
