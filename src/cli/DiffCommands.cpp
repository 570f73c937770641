/*
 * Compares a parameter file with the drive, and for write --only-differences writes just the rows
 * that differ. Both commands read every register through compareWithDrive, using one
 * ParameterTransfer whose progress callback advances the console. diff prints the differing rows
 * as text lines or JSON and returns Ok, Differs or Communication. writeOnlyDifferences writes the
 * differing rows, reads every register back, compares again and only then saves to EEPROM if
 * asked. Results go to ResultOutput; progress and messages go to the Console.
 */
#include "cli/DiffCommands.h"

#include "cli/Console.h"
#include "cli/DriveSession.h"
#include "cli/ResultOutput.h"
#include "params/Numbers.h"
#include "params/ParameterComparison.h"
#include "params/ParameterTransfer.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
QString rowName(int row)
{
    // Example label: "register 12 (name)", built from the row's entry in parameterSet.
    return QStringLiteral("register %1 (%2)").arg(parameterSet()[row].reg).arg(parameterSet()[row].name);
}

// "1.006 (1030)": the value with the decimals its word needs, and the word on the wire.
QString valueAndWord(int row, float value, quint16 word)
{
    return QStringLiteral("%1 (%2)").arg(parameterSet()[row].exactText(value)).arg(word);
}

float driveValue(int row, quint16 word)
{
    // The float that the drive's word stands for, from the row's own conversion.
    return parameterSet()[row].exactValue(word);
}

QString differenceLine(const ParameterComparison &comparison, int row)
{
    // Both entry.word and entry.driveWord are dereferenced, so this is only called with rows taken
    // from differingRows. Line numbers are row + 1, counting the file's lines from 1.
    const ParameterComparison::Row &entry = comparison.row(row);
    return QStringLiteral("line %1, %2: file %3, drive %4")
        .arg(row + 1)
        .arg(rowName(row), valueAndWord(row, entry.value, *entry.word),
             valueAndWord(row, driveValue(row, *entry.driveWord), *entry.driveWord));
}

QJsonObject valueObject(int row, float value, quint16 word)
{
    QJsonObject object;
    // The fewest decimals that give the word back (1030 is 1.006), never
    // 1.0099999904632568 for a 1.01.
    object.insert(QStringLiteral("value"), parameterSet()[row].exactText(value).toDouble());
    object.insert(QStringLiteral("word"), int(word));
    return object;
}

// The document holds the device, the file path as given, the number of rows compared and the
// differences array, printed indented.
QByteArray differencesJson(const QString &device, const QString &file, const ParameterComparison &comparison)
{
    QJsonArray differences;
    for (int row : comparison.differingRows()) {
        const ParameterComparison::Row &entry = comparison.row(row);
        QJsonObject difference;
        difference.insert(QStringLiteral("line"), row + 1);
        difference.insert(QStringLiteral("name"), parameterSet()[row].name);
        difference.insert(QStringLiteral("register"), parameterSet()[row].reg);
        difference.insert(QStringLiteral("file"), valueObject(row, entry.value, *entry.word));
        difference.insert(QStringLiteral("drive"), valueObject(row, driveValue(row, *entry.driveWord), *entry.driveWord));
        differences.append(difference);
    }
    QJsonObject document;
    document.insert(QStringLiteral("device"), device);
    document.insert(QStringLiteral("file"), file);
    // compared is always parameterCount, however many rows differ.
    document.insert(QStringLiteral("compared"), parameterCount);
    document.insert(QStringLiteral("differences"), differences);
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

void followProgress(ParameterTransfer &transfer, Console &console)
{
    // The callback keeps a reference to the console, so the console must outlive the transfer.
    transfer.setProgress([&console](int rowsDone) { console.advance(rowsDone); });
}

// The drive's 21 registers beside the file; nothing when the read gave up.
QCoro::Task<std::optional<ParameterComparison>> compareWithDrive(ParameterTransfer &transfer,
                                                                 const ParameterFileContent &content, Console &console)
{
    console.beginPhase(QStringLiteral("reading parameters"), parameterCount);
    const ParameterTransfer::ReadOutcome outcome = co_await transfer.readAllParameters(ParameterValues {});
    // The phase is closed even when the read was abandoned, so the progress line is gone before
    // the caller's message.
    console.endPhase();
    if (outcome.abandoned)
        co_return std::nullopt;
    // Built from the file's names and values and the words the drive returned.
    co_return ParameterComparison(content.names, content.values, outcome.words);
}
} // namespace

QCoro::Task<ExitCode> DiffCommands::diff(DriveSession &session, CliRequest request, ParameterFileContent content,
                                         Console &console, ResultOutput &out)
{
    // request and content are taken by value, so the coroutine frame holds its own copies across
    // each co_await.
    ParameterTransfer transfer(session.link());
    followProgress(transfer, console);
    const std::optional<ParameterComparison> comparison = co_await compareWithDrive(transfer, content, console);
    if (!comparison) {
        console.message(QStringLiteral("tunevo-cli: the read did not complete; nothing was compared"));
        co_return ExitCode::Communication;
    }
    const QList<int> rows = comparison->differingRows();
    // With no differences the text form prints nothing to the output, while JSON still prints an
    // empty differences array.
    if (request.json) {
        out.bytes(differencesJson(session.device(), request.inputPath, *comparison));
    } else {
        for (int row : rows)
            out.line(differenceLine(*comparison, row));
    }
    // Native separators are used only in console messages; the JSON keeps the path as given.
    const QString shownPath = QDir::toNativeSeparators(request.inputPath);
    if (rows.isEmpty()) {
        console.message(QStringLiteral("tunevo-cli: the drive holds every value of %1").arg(shownPath));
        co_return ExitCode::Ok;
    }
    console.message(QStringLiteral("tunevo-cli: %1 of %2 parameters differ from %3")
                        .arg(rows.size())
                        .arg(parameterCount)
                        .arg(shownPath));
    co_return ExitCode::Differs;
}

QCoro::Task<ExitCode> DiffCommands::writeOnlyDifferences(DriveSession &session, CliRequest request,
                                                         ParameterFileContent content, Console &console,
                                                         ResultOutput &out)
{
    ParameterTransfer transfer(session.link());
    followProgress(transfer, console);
    const std::optional<ParameterComparison> comparison = co_await compareWithDrive(transfer, content, console);
    if (!comparison) {
        console.message(QStringLiteral("tunevo-cli: the read did not complete; nothing was written"));
        co_return ExitCode::Communication;
    }
    const QList<int> rows = comparison->differingRows();
    // The suffix is added to failure messages only when --eeprom was asked, because every failure
    // returns before the EEPROM save.
    const QString eepromLeft = request.eeprom ? QStringLiteral("; EEPROM was left as it was") : QString();

    // When nothing differs there is neither a write nor a read-back, but the EEPROM save below
    // still runs if requested.
    if (rows.isEmpty()) {
        out.line(QStringLiteral("0 of %1 parameters differ; nothing written").arg(parameterCount));
    } else {
        console.beginPhase(QStringLiteral("writing parameters"), int(rows.size()));
        const ParameterTransfer::WriteOutcome written = co_await transfer.writeParameters(rows, content.values);
        console.endPhase();
        QStringList names;
        // Only rows the drive took are named. Example: 3 rows differ and 1 is not taken, so the
        // line reads "wrote 2 of" parameterCount, followed by two names.
        for (int row : rows) {
            if (!written.rowsNotTaken.contains(row))
                names << parameterSet()[row].name;
        }
        out.line(QStringLiteral("wrote %1 of %2 parameters: %3").arg(names.size()).arg(parameterCount).arg(names.join(QStringLiteral(", "))));
        for (int row : written.rowsNotTaken)
            console.message(QStringLiteral("tunevo-cli: line %1, %2: the drive did not take %3")
                                .arg(row + 1)
                                .arg(rowName(row))
                                .arg(*comparison->row(row).word));

        // Every register is read back: the final comparison also shows one
        // changed meanwhile, and what the drive holds where a write gave up.
        console.beginPhase(QStringLiteral("reading back"), parameterCount);
        const ParameterTransfer::ReadOutcome readBack = co_await transfer.readAllParameters(ParameterValues {});
        console.endPhase();
        if (readBack.abandoned) {
            console.message(QStringLiteral("tunevo-cli: the read-back did not complete%1").arg(eepromLeft));
            co_return ExitCode::Communication;
        }
        const ParameterComparison final(content.names, content.values, readBack.words);
        const QList<int> stillDiffering = final.differingRows();
        for (int row : stillDiffering)
            console.message(QStringLiteral("tunevo-cli: after writing, ") + differenceLine(final, row));
        // The refused-write check comes first, so a refusal gives Communication even when rows
        // still differ.
        if (!written.allWritten()) {
            console.message(QStringLiteral("tunevo-cli: the drive did not take %1 of %2 values; %3 of %4 parameters "
                                           "differ after reading back%5")
                                .arg(written.rowsNotTaken.size())
                                .arg(rows.size())
                                .arg(stillDiffering.size())
                                .arg(parameterCount)
                                .arg(eepromLeft));
            co_return ExitCode::Communication;
        }
        // Every write was taken, yet the read-back disagrees, for example because a register
        // changed meanwhile.
        if (!stillDiffering.isEmpty()) {
            console.message(QStringLiteral("tunevo-cli: %1 of %2 parameters differ after reading back%3")
                                .arg(stillDiffering.size())
                                .arg(parameterCount)
                                .arg(eepromLeft));
            co_return ExitCode::Differs;
        }
        out.line(QStringLiteral("verified %1 parameters").arg(parameterCount));
    }

    // Reached only after a verified write or when nothing differed, so EEPROM is never saved over
    // a mismatch.
    if (request.eeprom) {
        console.status(QStringLiteral("saving to EEPROM (at least 1.5 s)"));
        const ParameterTransfer::EepromOutcome saved = co_await transfer.saveToEeprom();
        if (saved.abandoned) {
            console.message(QStringLiteral("tunevo-cli: the EEPROM save did not complete"));
            co_return ExitCode::Communication;
        }
        out.line(QStringLiteral("saved to EEPROM"));
    }
    co_return ExitCode::Ok;
}
