/*
 * Holds every fixed text the parameter window shows: button captions, the status label texts
 * during and after an operation, completion prompts and their titles, the file dialog filters, and
 * the messages for refused writes, failed files and port closes. Wording is kept letter for
 * letter, including leading, trailing and doubled spaces, because each string is displayed exactly
 * as it stands. Texts with %1 and %2 are templates that the caller fills with QString::arg, most
 * with a count done and a total.
 */
#pragma once

#include <QString>

// Texts of the parameter window, shown exactly as the drive's users know them.
namespace ParameterTexts {
// The trailing space belongs to the title.
inline const QString windowTitle = QStringLiteral("Parameters Configuration ");

inline const QString readFromDisk = QStringLiteral("Read From Disk");
inline const QString saveToDisk = QStringLiteral("Save To Disk");
inline const QString saveToEeprom = QStringLiteral("Save To EEprom");
inline const QString exit = QStringLiteral("Exit");

inline const QString readRam = QStringLiteral("Read RAM");
inline const QString writeRam = QStringLiteral("Write RAM");
inline const QString writeEeprom = QStringLiteral("Write EEprom");
inline const QString resetDriver = QStringLiteral("Reset Driver");

// Label1: the rest texts after an operation, and the texts while one runs.
inline const QString restAfterRead = QStringLiteral("Read/Write ");
// Differs from restAfterRead only in lacking its trailing space.
inline const QString restAfterWrite = QStringLiteral("Read/Write");
inline const QString reading = QStringLiteral("Data from the drive returns, please wait...");
inline const QString writing = QStringLiteral("Writing drive chip, please wait...");
inline const QString savingEeprom = QStringLiteral("Confirm whether the parameters for the driver existing parameters\uFF01");
// The leading and trailing spaces are part of the text.
inline const QString resetting = QStringLiteral(" Write drivers, please wait... ");

inline const QString readDone = QStringLiteral("Read finish successfully!");
// The leading space separates this title from prompt.
inline const QString readDoneTitle = QStringLiteral(" Prompt");
inline const QString prompt = QStringLiteral("Prompt");
inline const QString notLoaded = QStringLiteral("Please read the data from the drive to open the preservation or already\uFF01");
inline const QString writeNotice = QStringLiteral("Please read RAM before saving configuration to a file.\uFF01");
inline const QString writeDone = QStringLiteral("Write drive finish!");
inline const QString eepromDone = QStringLiteral("Write EEprom action is finished!");
// Titles end in a full-width mark, and resetDoneTitle below also starts in lower case.
inline const QString eepromDoneTitle = QStringLiteral("Prompt\uFF01");
inline const QString resetDone = QStringLiteral("Reset finish successfully!");
inline const QString resetDoneTitle = QStringLiteral("prompt\uFF01");
inline const QString nothingToSave = QStringLiteral("Please read the drives or open has save the file\uFF01");

// Shown in the dialogs exactly so: "*.ktp", and "All Files (*.*)" when opening.
inline const QString saveFilter = QStringLiteral("*.ktp");
// Qt separates dialog filters with ";;", so opening offers two choices while saving offers only
// *.ktp.
inline const QString openFilter = QStringLiteral("*.ktp;;All Files (*.*)");

// Refusals that keep the drive and the files whole.
inline const QString valuesDoNotFit = QStringLiteral(
    "Nothing was written to the drive. These values do not fit a drive register "
    "(0 to 65535 after scaling):\n%1");
// %1 is the file path and %2 the reason, such as a ParameterFile read error: "it is empty" gives
// "... was not opened as a parameter file: it is empty."
inline const QString fileNotOpened = QStringLiteral("%1 was not opened as a parameter file: %2.");
// %1 is the name of the database driver that could not be loaded.
inline const QString tableDriverMissing = QStringLiteral(
    "The parameter grid cannot be shown: Qt's SQLite database driver (%1) is not installed. "
    "Install the package libqt6sql6-sqlite and start Tunevo again.");
// The port closed while Reset Driver ran: what it did not do.
inline const QString resetStoppedByClose = QStringLiteral(
    "The port was closed: Reset Driver stopped after %1 of %2 defaults and nothing was stored in EEPROM.");
// %1 is the number of defaults, all of which were written before the close.
inline const QString resetSaveCutByClose = QStringLiteral(
    "The port was closed: Reset Driver wrote all %1 defaults, but the EEPROM save may not have been carried out.");
// The port closed while Write RAM or Write EEprom ran.
inline const QString writeStoppedByClose = QStringLiteral(
    "The port was closed: Write RAM stopped after %1 of %2 parameters; the drive holds the rest as before.");
// Carries no count, since the save is a single request whose outcome is unknown.
inline const QString eepromCutByClose = QStringLiteral(
    "The port was closed: the EEPROM save may not have been carried out.");
// The port closed while Read RAM, a comparison or Write differences ran.
inline const QString readStoppedByClose = QStringLiteral(
    "The port was closed: Read RAM stopped after %1 of %2 parameters; the other rows show the values from before.");
// %1 is the number of rows read before the close, and %2 the number in the comparison.
inline const QString compareStoppedByClose = QStringLiteral(
    "The port was closed: the comparison with the drive stopped after %1 of %2 parameters and is not shown.");
inline const QString differencesStoppedByClose = QStringLiteral(
    "The port was closed: Write differences stopped after %1 of %2 writes; the drive holds the rest as before.");
// %1 is the number of registers written. The read-back that should follow them did not run.
inline const QString differencesNotReadBack = QStringLiteral(
    "The port was closed: Write differences wrote all %1 registers, but the drive was not read back.");
inline const QString portClosedTitle = QStringLiteral("Port closed");
// %1 is the path and %2 the reason text returned by the whole-file write.
inline const QString fileNotSaved = QStringLiteral("The parameters were not saved to %1: %2.");
} // namespace ParameterTexts
