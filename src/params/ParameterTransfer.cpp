/*
 * Runs the parameter window's exchanges with the drive through DriveLink: register reads with
 * function 3, register writes with function 6, and the EEPROM save. Every request carries the port
 * session taken at the first request. Reads and the save use one retry budget per call and end at
 * the first give-up. Writes are built with DriveLink::sharedRequest, continue past a refused
 * register and stop only when the port closes. Progress is reported after each row.
 */
#include "params/ParameterTransfer.h"

#include "link/DriveLink.h"
#include "link/LinkTexts.h"

namespace {
constexpr quint8 driveAddress = 1;
// One count shared by every request of a single read or EEPROM save, not one per register.
constexpr int sharedRetries = 11;
constexpr int pauseBetweenWritesMs = 50;
constexpr float eepromSaveRegister = 12;
constexpr int eepromBeforeReceiveMs = 1000;
constexpr int eepromAfterReceiveMs = 500;

// Holds the settings common to reads and the EEPROM save: address 1, the standard reply wait, and
// the cable message on give-up. Only the budget's address is stored, so the budget must live until
// the transaction ends.
TransactionSpec quietSpec(quint8 function, float reg, float quantity, RetryBudget &budget)
{
    TransactionSpec request;
    request.address = driveAddress;
    request.function = function;
    request.reg = reg;
    request.quantity = quantity;
    request.budget = &budget;
    request.wait = ReplyWait::standard();
    request.waitAgainOnSuccess = true;
    request.giveUpText = LinkTexts::cableText;
    request.giveUpTitle = LinkTexts::cableTitle;
    request.idleOnGiveUp = true;
    return request;
}
} // namespace

ParameterTransfer::ParameterTransfer(DriveLink &link)
    : m_link(link)
{
}

TransactionSpec ParameterTransfer::inSession(TransactionSpec request) const
{
    // The session is fetched at the first request and kept from then on, so every later request of
    // this transfer carries the same session.
    if (!m_session)
        m_session = m_link.session();
    request.session = m_session;
    // Copied onto each request as it is built, so setOwnPortCloseMessage only affects requests
    // built after the call.
    request.reportPortClose = m_reportPortClose;
    return request;
}

QCoro::Task<ParameterTransfer::ReadOutcome> ParameterTransfer::readAllParameters(ParameterValues values)
{
    const QList<int> rows = allRows();
    co_return co_await readParameters(rows, values);
}

QCoro::Task<ParameterTransfer::ReadOutcome> ParameterTransfer::readParameters(QList<int> rows, ParameterValues values)
{
    RetryBudget budget {sharedRetries, 0};
    ReadOutcome outcome;
    outcome.values = values;
    for (qsizetype done = 0; done < rows.size(); ++done) {
        const int row = rows[done];
        const ParameterInfo &parameter = parameterSet()[row];
        const TransactionSpec request = inSession(quietSpec(3, float(parameter.reg), 1, budget));
        const TransactionResult result = co_await m_link.transact(request);
        // Set before the ok test, so an abandoned read still reports the failures it spent.
        outcome.retryCount = budget.used;
        // A single failed row ends the whole read. Later rows keep the values passed in, and their
        // wasRead stays false.
        if (!result.ok) {
            outcome.abandoned = true;
            outcome.portClosed = result.portClosed;
            co_return outcome;
        }
        outcome.words[row] = result.registerWord();
        outcome.wasRead[row] = true;
        // The exact value: writing it back sends the word that was read.
        outcome.values[row] = parameter.exactValue(result.registerWord());
        // Counts rows done in this call, not the row index: reading rows {3, 7} reports 1, then 2.
        reportProgress(int(done) + 1);
    }
    co_return outcome;
}

QCoro::Task<bool> ParameterTransfer::writeAllParameters(ParameterValues values)
{
    const WriteOutcome outcome = co_await writeParameters(values);
    co_return outcome.allWritten();
}

QCoro::Task<bool> ParameterTransfer::writeDefaults()
{
    co_return co_await writeAllParameters(parameterDefaults());
}

QCoro::Task<ParameterTransfer::WriteOutcome> ParameterTransfer::writeParameters(ParameterValues values)
{
    const QList<int> rows = allRows();
    co_return co_await writeParameters(rows, values);
}

QCoro::Task<ParameterTransfer::WriteOutcome> ParameterTransfer::writeParameters(QList<int> rows,
                                                                               ParameterValues values)
{
    WriteOutcome outcome;
    for (qsizetype done = 0; done < rows.size(); ++done) {
        const int row = rows[done];
        const ParameterInfo &parameter = parameterSet()[row];
        const TransactionSpec request = inSession(
            DriveLink::sharedRequest(driveAddress, 6, float(parameter.reg), parameter.registerValue(values[row])));
        const TransactionResult result = co_await m_link.transact(request);
        // A port close ends the sequence at once, and rowsDone then counts only the writes that
        // ended before it.
        if (result.portClosed) {
            outcome.portClosed = true;
            co_return outcome;
        }
        // Any other failure only records the row and goes on to the next write.
        if (!result.ok)
            outcome.rowsNotTaken << row;
        outcome.rowsDone = int(done) + 1;
        reportProgress(int(done) + 1);
        // No pause follows the last row, so a one-row write has no pause at all.
        if (done + 1 < rows.size())
            co_await m_link.waitMs(pauseBetweenWritesMs);
    }
    co_return outcome;
}

QCoro::Task<ParameterTransfer::WriteOutcome> ParameterTransfer::writeDefaultParameters()
{
    const ParameterValues defaults = parameterDefaults();
    co_return co_await writeParameters(defaults);
}

QCoro::Task<ParameterTransfer::EepromOutcome> ParameterTransfer::saveToEeprom()
{
    RetryBudget budget {sharedRetries, 0};
    TransactionSpec request = inSession(quietSpec(6, eepromSaveRegister, 1, budget));
    // These fixed waits around the reply apply only to the save request.
    request.fixedBeforeReceiveMs = eepromBeforeReceiveMs;
    request.fixedAfterReceiveMs = eepromAfterReceiveMs;
    const TransactionResult result = co_await m_link.transact(request);
    // abandoned is the negation of ok, so a port close also counts as abandoned.
    co_return EepromOutcome {!result.ok, result.portClosed, budget.used};
}

QList<int> ParameterTransfer::rowsThatDoNotFit(const ParameterValues &values)
{
    QList<int> rows;
    for (int row = 0; row < parameterCount; ++row) {
        // A row is listed whenever registerWord gives no word, as for a value that is negative or
        // above 65535 after scaling.
        if (!parameterSet()[row].registerWord(values[row]))
            rows << row;
    }
    return rows;
}

QList<int> ParameterTransfer::allRows()
{
    QList<int> rows;
    for (int row = 0; row < parameterCount; ++row)
        rows << row;
    return rows;
}
