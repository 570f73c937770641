#pragma once

#include "errortrace/FaultHistory.h"
#include "link/Transaction.h"

#include <QCoroTask>

#include <optional>

class DriveLink;

// Reads and clears the drive's fault history over the drive link. Used by
// the error trace window and the command line alike; when the attempts are
// spent the link shows "Please check connection and restart！" through the
// message seam.
class FaultHistoryTransfer {
public:
    static constexpr int attempts = 5;
    static constexpr int clearBeforeReceiveMs = 120;

    explicit FaultHistoryTransfer(DriveLink &link);

    // The transfer belongs to the port session of its first request: once
    // that session ends, none of its requests goes out any more. A caller
    // that says itself what a port close left undone gets no message from
    // the exchange the close ended.
    void setOwnPortCloseMessage() { m_reportPortClose = false; }
    bool portClosed() const { return m_portClosed; }

    // Registers 16 to 25 in one read, five attempts with the standard reply
    // wait and no wait after the success. Nothing when the drive gave no
    // usable reply.
    QCoro::Task<std::optional<FaultHistory>> readHistory();

    // Writes 1 to register 16, which makes the drive clear its history: five
    // attempts, each waiting rxExpectedLen x 25 / baudKilo + 5 and then
    // 120 ms before the reply is taken; no wait after the success.
    QCoro::Task<bool> clearHistory();

    static TransactionSpec readRequest();
    static TransactionSpec clearRequest();

private:
    TransactionSpec inSession(TransactionSpec request);

    DriveLink &m_link;
    std::optional<quint64> m_session;
    bool m_reportPortClose = true;
    bool m_portClosed = false;
};
