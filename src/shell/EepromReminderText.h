#pragma once

#include <QString>

class RamChanges;

// The status bar's EEPROM reminder in words: which parameters the drive's RAM
// holds unsaved, and which may differ because their write got no confirmation.
QString eepromReminderText(const RamChanges &changes);
