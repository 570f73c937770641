/*
 * Holds the fixed status, error and title texts the drive link shows, kept as constants so every
 * window and message uses the same wording.
 */
#pragma once

#include <QString>

// Texts of the drive link, shown exactly as the drive's users know them.
namespace LinkTexts {
inline const QString busyStatus = QStringLiteral("In Communications Equipment\u2026\u2026");
inline const QString doneStatus = QStringLiteral("Communication Over");
inline const QString doneStatusWindow = QStringLiteral("Communication Over\uFF01");
// Each message text is followed by the constant for its window title.
inline const QString comErrorText = QStringLiteral("Please check connection and restart\uFF01");
inline const QString comErrorTitle = QStringLiteral("Com Error\uFF01");
inline const QString cableText = QStringLiteral("Please check if the communication cable or the drive is ok\uFF01");
inline const QString cableTitle = QStringLiteral("Com Err\uFF01");
inline const QString receiveFaultText = QStringLiteral("Fail in  reveiving monitor datas \uFF01");
inline const QString receiveFaultTitle = QStringLiteral("Com Error");
} // namespace LinkTexts
