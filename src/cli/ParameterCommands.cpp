/*
 * Runs whole-set parameter operations through ParameterTransfer. read saves to a file, standard
 * output or JSON. write sends a checked file, may verify it by read-back and may save to EEPROM.
 * eeprom is a bare EEPROM save, and reset writes the defaults and then saves. checkFile runs
 * before the drive is touched and guarantees every value fits its register, which write relies on.
 * Each operation builds its own transfer on the session's link. An EEPROM save starts only after
 * every earlier step succeeded, so a failed write or read-back leaves EEPROM as it was.
 */
#include "cli/ParameterCommands.h"

#include "cli/Console.h"
#include "cli/DriveSession.h"
#include "cli/ResultOutput.h"
#include "params/Numbers.h"
#include "params/ParameterFile.h"
#include "params/ParameterTransfer.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
const QString readingLabel = QStringLiteral("reading parameters");
const QString writingLabel = QStringLiteral("writing parameters");

QString savingText()
{
    return QStringLiteral("saving to EEPROM (at least 1.5 s)");
}

// The callback captures console by reference; each transfer is local to its command, so it does
// not outlive the console.
void followProgress(ParameterTransfer &transfer, Console &console)
{
    transfer.setProgress([&console](int rowsDone) { console.advance(rowsDone); });
}

// row indexes parameterSet(), so it must lie in 0 to parameterCount - 1.
QString rowName(int row)
{
    return QStringLiteral("register %1 (%2)").arg(parameterSet()[row].reg).arg(parameterSet()[row].name);
}

QByteArray parametersJson(const QString &device, const ParameterTransfer::ReadOutcome &outcome)
{
    QJsonArray parameters;
    for (int row = 0; row < parameterCount; ++row) {
        const ParameterInfo &parameter = parameterSet()[row];
        QJsonObject entry;
        entry.insert(QStringLiteral("name"), parameter.name);
        entry.insert(QStringLiteral("register"), parameter.reg);
        // The fewest decimals that give the word back: 1030 is 1.006, never
        // 1.0058593750 nor a rounded 1.01 that would write 1034.
        entry.insert(QStringLiteral("value"), parameter.exactText(outcome.values[row]).toDouble());
        // The exact register word goes beside the shortest decimal text, so a reader can check the
        // value against what the drive holds.
        entry.insert(QStringLiteral("word"), int(outcome.words[row]));
        parameters.append(entry);
    }
    QJsonObject document;
    document.insert(QStringLiteral("device"), device);
    document.insert(QStringLiteral("parameters"), parameters);
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

// True unless the transfer reports the save abandoned.
QCoro::Task<bool> saveToEeprom(ParameterTransfer &transfer, Console &console)
{
    console.status(savingText());
    const ParameterTransfer::EepromOutcome outcome = co_await transfer.saveToEeprom();
    co_return !outcome.abandoned;
}
} // namespace

// A file that does not read as a parameter file gives BadFile. Otherwise every value that does not
// fit its register is listed at once, with its line, its value and the register value after
// scaling, and the result is OutOfRange. *content is set only on Ok.
ExitCode ParameterCommands::checkFile(const QString &path, Console &console, ParameterFileContent *content)
{
    const ParameterFile::ReadResult file = ParameterFile::read(path);
    const QString shownPath = QDir::toNativeSeparators(path);
    if (!file.content) {
        console.message(QStringLiteral("tunevo-cli: %1 is not a parameter file: %2.").arg(shownPath, file.error));
        return ExitCode::BadFile;
    }
    const QList<int> unfit = ParameterTransfer::rowsThatDoNotFit(file.content->values);
    if (!unfit.isEmpty()) {
        console.message(QStringLiteral("tunevo-cli: nothing was sent; these values of %1 do not fit their register "
                                       "(0 to 65535 after scaling):")
                            .arg(shownPath));
        for (int row : unfit) {
            const float value = file.content->values[row];
            // Lines count from 1 while rows count from 0; names.value gives an empty string for a
            // row the file names no parameter for.
            console.message(QStringLiteral("  line %1: %2= %3 -> %4 for %5")
                                .arg(row + 1)
                                .arg(file.content->names.value(row), Numbers::shortestText(value),
                                     Numbers::shortestText(parameterSet()[row].registerValue(value)), rowName(row)));
        }
        return ExitCode::OutOfRange;
    }
    *content = *file.content;
    return ExitCode::Ok;
}

QCoro::Task<ExitCode> ParameterCommands::read(DriveSession &session, CliRequest request, Console &console,
                                              ResultOutput &out)
{
    ParameterTransfer transfer(session.link());
    followProgress(transfer, console);
    console.beginPhase(readingLabel, parameterCount);
    const ParameterTransfer::ReadOutcome outcome = co_await transfer.readAllParameters(ParameterValues {});
    console.endPhase();
    if (outcome.abandoned) {
        console.message(QStringLiteral("tunevo-cli: the read did not complete; nothing was written"));
        co_return ExitCode::Communication;
    }

    // What the parameter window saves after a Read RAM: the built-in names and the values read.
    const ParameterFileContent content {parameterNames(), outcome.values};
    // An empty output path or "-" both mean standard output.
    const bool toStandardOutput = request.outputPath.isEmpty() || request.outputPath == QLatin1String("-");
    if (!toStandardOutput) {
        // The file is written first; if that fails, nothing goes to standard output either.
        const QString error = ParameterFile::write(request.outputPath, content);
        if (!error.isEmpty()) {
            console.message(QStringLiteral("tunevo-cli: the parameters were not saved to %1: %2")
                                .arg(QDir::toNativeSeparators(request.outputPath), error));
            co_return ExitCode::OutputFailed;
        }
    }
    // With --json, standard output gets JSON even when a file was written. Without it and with a
    // file path, standard output gets nothing.
    if (request.json)
        out.bytes(parametersJson(session.device(), outcome));
    else if (toStandardOutput)
        out.bytes(ParameterFile::format(content));
    co_return ExitCode::Ok;
}

QCoro::Task<ExitCode> ParameterCommands::write(DriveSession &session, CliRequest request, ParameterFileContent content,
                                               Console &console, ResultOutput &out)
{
    ParameterTransfer transfer(session.link());
    followProgress(transfer, console);
    console.beginPhase(writingLabel, parameterCount);
    const bool allWritten = co_await transfer.writeAllParameters(content.values);
    console.endPhase();
    if (!allWritten) {
        console.message(request.eeprom
                            ? QStringLiteral("tunevo-cli: the drive did not take every value; EEPROM was left as it was")
                            : QStringLiteral("tunevo-cli: the drive did not take every value"));
        co_return ExitCode::Communication;
    }
    // This line is printed before any verify, so it stays on standard output even when the
    // read-back then differs.
    out.line(QStringLiteral("wrote %1 parameters").arg(parameterCount));

    // With --verify the EEPROM save waits for the read-back: values the drive
    // changed are never stored for good.
    if (request.verify) {
        console.beginPhase(readingLabel, parameterCount);
        const ParameterTransfer::ReadOutcome readBack = co_await transfer.readAllParameters(ParameterValues {});
        console.endPhase();
        const QString eepromLeft = request.eeprom ? QStringLiteral("; nothing was stored in EEPROM") : QString();
        if (readBack.abandoned) {
            console.message(QStringLiteral("tunevo-cli: the read-back did not complete%1").arg(eepromLeft));
            co_return ExitCode::Communication;
        }
        // Compared as register words: the two decimals a read shows could hide a difference.
        int differences = 0;
        for (int row = 0; row < parameterCount; ++row) {
            // Safe to dereference only because checkFile already rejected any value without a
            // register word.
            const quint16 sent = *parameterSet()[row].registerWord(content.values[row]);
            // A row counts as a difference when the word read back is not the word this value
            // writes; each one is listed before the command returns Differs.
            if (readBack.words[row] == sent)
                continue;
            ++differences;
            console.message(QStringLiteral("tunevo-cli: line %1, %2: wrote %3, the drive holds %4")
                                .arg(row + 1)
                                .arg(rowName(row))
                                .arg(sent)
                                .arg(readBack.words[row]));
        }
        if (differences > 0) {
            console.message(
                QStringLiteral("tunevo-cli: %1 of %2 registers differ%3").arg(differences).arg(parameterCount).arg(eepromLeft));
            co_return ExitCode::Differs;
        }
        out.line(QStringLiteral("verified %1 parameters").arg(parameterCount));
    }

    // Reached only after the write, and any verify, succeeded.
    if (request.eeprom) {
        if (!co_await saveToEeprom(transfer, console)) {
            console.message(QStringLiteral("tunevo-cli: the EEPROM save did not complete"));
            co_return ExitCode::Communication;
        }
        out.line(QStringLiteral("saved to EEPROM"));
    }
    co_return ExitCode::Ok;
}

QCoro::Task<ExitCode> ParameterCommands::eeprom(DriveSession &session, Console &console, ResultOutput &out)
{
    ParameterTransfer transfer(session.link());
    if (!co_await saveToEeprom(transfer, console)) {
        console.message(QStringLiteral("tunevo-cli: the EEPROM save did not complete"));
        co_return ExitCode::Communication;
    }
    out.line(QStringLiteral("saved to EEPROM"));
    co_return ExitCode::Ok;
}

QCoro::Task<ExitCode> ParameterCommands::reset(DriveSession &session, Console &console, ResultOutput &out)
{
    ParameterTransfer transfer(session.link());
    followProgress(transfer, console);
    console.beginPhase(QStringLiteral("writing defaults"), parameterCount);
    const ParameterTransfer::WriteOutcome written = co_await transfer.writeDefaultParameters();
    console.endPhase();
    // Unlike the window's Reset Driver, nothing is stored after a default the
    // drive did not take: EEPROM keeps the set it held, as write --eeprom does.
    if (!written.allWritten()) {
        console.message(QStringLiteral("tunevo-cli: the drive did not take every default; nothing was stored in "
                                       "EEPROM. Defaults not taken:"));
        // Each default the drive refused is listed with its register, name and default value.
        for (int row : written.rowsNotTaken)
            console.message(QStringLiteral("  %1: default %2")
                                .arg(rowName(row), Numbers::shortestText(parameterSet()[row].defaultValue)));
        co_return ExitCode::Communication;
    }
    // The save runs only after every default was taken; a failed save leaves the defaults in RAM
    // only.
    if (!co_await saveToEeprom(transfer, console)) {
        console.message(QStringLiteral("tunevo-cli: the defaults are in the drive's RAM; the EEPROM save did not complete"));
        co_return ExitCode::Communication;
    }
    out.line(QStringLiteral("reset to defaults and saved to EEPROM"));
    co_return ExitCode::Ok;
}
