/*
 * Builds the read and clear requests for the fault-history registers and sends them through
 * DriveLink::transact. Every request of one transfer is tied to the port session that was current
 * at its first request, and each exchange records whether a port close ended it.
 */
#include "errortrace/FaultHistoryTransfer.h"

#include "link/DriveLink.h"
#include "link/LinkTexts.h"

namespace {
constexpr quint8 driveAddress = 1;
constexpr float clearCommand = 1;

// Fields both requests share: drive address 1, register 16, five attempts, no wait after a
// success, and the connection-error text once the attempts are spent.
TransactionSpec historyRequest(quint8 function, float quantity)
{
    TransactionSpec request;
    request.address = driveAddress;
    request.function = function;
    request.reg = FaultHistory::firstRegister;
    request.quantity = quantity;
    request.attempts = FaultHistoryTransfer::attempts;
    request.waitAgainOnSuccess = false;
    request.giveUpText = LinkTexts::comErrorText;
    request.giveUpTitle = LinkTexts::comErrorTitle;
    return request;
}
} // namespace

FaultHistoryTransfer::FaultHistoryTransfer(DriveLink &link)
    : m_link(link)
{
}

TransactionSpec FaultHistoryTransfer::readRequest()
{
    // Function 3 with a quantity of ten covers registers 16 to 25.
    TransactionSpec request = historyRequest(3, FaultHistory::recordCount);
    request.wait = ReplyWait::standard();
    return request;
}

TransactionSpec FaultHistoryTransfer::clearRequest()
{
    // Function 6 carries the value 1 in the quantity field as the word written to register 16.
    TransactionSpec request = historyRequest(6, clearCommand);
    request.wait = ReplyWait::clearLog();
    request.fixedBeforeReceiveMs = clearBeforeReceiveMs;
    return request;
}

TransactionSpec FaultHistoryTransfer::inSession(TransactionSpec request)
{
    // The session is taken only once, so a clear and the read that follows it share it.
    if (!m_session)
        m_session = m_link.session();
    request.session = m_session;
    request.reportPortClose = m_reportPortClose;
    return request;
}

QCoro::Task<std::optional<FaultHistory>> FaultHistoryTransfer::readHistory()
{
    const TransactionSpec request = inSession(readRequest());
    const TransactionResult result = co_await m_link.transact(request);
    // Overwritten by each exchange, so portClosed() reports on the latest exchange only.
    m_portClosed = result.portClosed;
    if (!result.ok)
        co_return std::nullopt;
    co_return FaultHistory::fromReply(result.rxFrame);
}

QCoro::Task<bool> FaultHistoryTransfer::clearHistory()
{
    const TransactionSpec request = inSession(clearRequest());
    const TransactionResult result = co_await m_link.transact(request);
    m_portClosed = result.portClosed;
    co_return result.ok;
}
