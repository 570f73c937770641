/*
 * Implements the errors command: optionally clears the drive's fault history, then reads it and
 * prints it either as text lines or as one indented JSON document. Both formatters walk the same
 * FaultHistory::recordCount records and number each record by its index and by its register,
 * firstRegister plus the index. Because the clear runs before the read, output under --clear shows
 * the history as the drive holds it after the clear. Either exchange failing ends the command with
 * Communication.
 */
#include "cli/FaultCommands.h"

#include "cli/Console.h"
#include "cli/DriveSession.h"
#include "cli/ResultOutput.h"
#include "errortrace/FaultHistoryTransfer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// One line per record; a record with no fault names reads "none", and several names are joined by
// ", ".
QByteArray historyText(const FaultHistory &history)
{
    QString text;
    for (int k = 0; k < FaultHistory::recordCount; ++k) {
        const QStringList names = history.record(k).faultNames();
        text += QStringLiteral("record %1 (register %2): %3\n")
                    .arg(k)
                    .arg(FaultHistory::firstRegister + k)
                    .arg(names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", ")));
    }
    return text.toUtf8();
}

QByteArray historyJson(const FaultHistory &history)
{
    QJsonArray records;
    for (int k = 0; k < FaultHistory::recordCount; ++k) {
        QJsonObject record;
        record.insert(QStringLiteral("record"), k);
        record.insert(QStringLiteral("register"), FaultHistory::firstRegister + k);
        // The raw record word goes beside its decoded names, so a reader can check the decoding.
        record.insert(QStringLiteral("word"), int(history.record(k).word));
        record.insert(QStringLiteral("faults"), QJsonArray::fromStringList(history.record(k).faultNames()));
        records.append(record);
    }
    QJsonObject document;
    document.insert(QStringLiteral("records"), records);
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}
} // namespace

QCoro::Task<ExitCode> FaultCommands::errors(DriveSession &session, CliRequest request, Console &console,
                                            ResultOutput &out)
{
    FaultHistoryTransfer transfer(session.link());
    if (request.clear) {
        console.status(QStringLiteral("clearing the fault history"));
        // A failed clear stops before any read, so nothing is printed.
        if (!co_await transfer.clearHistory()) {
            console.message(QStringLiteral("tunevo-cli: the fault history was not cleared"));
            co_return ExitCode::Communication;
        }
    }
    const std::optional<FaultHistory> history = co_await transfer.readHistory();
    if (!history) {
        // After a confirmed clear, the message says only the read-back failed, so the user knows
        // the history is gone.
        console.message(request.clear ? QStringLiteral("tunevo-cli: the drive confirmed that the fault history was "
                                                       "cleared; only reading it back failed")
                                      : QStringLiteral("tunevo-cli: the fault history could not be read"));
        co_return ExitCode::Communication;
    }
    out.bytes(request.json ? historyJson(*history) : historyText(*history));
    co_return ExitCode::Ok;
}
