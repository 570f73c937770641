/*
 * Builds the reminder from RamChanges in up to two sentences, each a comma-joined list: the
 * parameters held unsaved in RAM, then those whose write got no confirmation. A closing hint
 * follows, and the text is empty when both lists are.
 */
#include "shell/EepromReminderText.h"

#include "params/RamChanges.h"

#include <QCoreApplication>

QString eepromReminderText(const RamChanges &changes)
{
    QStringList sentences;
    if (const QStringList names = changes.names(); !names.isEmpty()) {
        sentences << QCoreApplication::translate(
                         "MainStatusBar",
                         "Written to the drive's RAM and not stored in its EEPROM (lost at power-off): %1.")
                         .arg(names.join(QStringLiteral(", ")));
    }
    if (const QStringList names = changes.uncertainNames(); !names.isEmpty()) {
        sentences << QCoreApplication::translate("MainStatusBar",
                                                 "May differ from its EEPROM: %1 (a write that got no confirmation "
                                                 "may still have reached the drive's RAM).")
                         .arg(names.join(QStringLiteral(", ")));
    }
    // With neither list there is no closing hint either, so nothing is shown.
    if (sentences.isEmpty())
        return QString();
    sentences << QCoreApplication::translate("MainStatusBar", "Write EEprom in the parameter window stores them.");
    // Joined with single spaces, e.g. "…: Speed. Write EEprom …".
    return sentences.join(u' ');
}
