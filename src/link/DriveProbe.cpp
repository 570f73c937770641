/*
 * Asks address 1 for one register from 0, in a single attempt with no documented wait, and judges
 * from the result whether a drive answers: the request was framed, no more than ten errors were
 * counted, and the port is still open.
 */
#include "link/DriveProbe.h"

#include "link/DriveLink.h"
#include "link/SerialPort.h"

namespace {
constexpr quint8 mostErrorsOfAPresentDrive = 10;
} // namespace

TransactionSpec DriveProbe::request()
{
    TransactionSpec request;
    request.address = 1;
    request.function = 3;
    request.reg = 0;
    request.quantity = 1;
    request.attempts = 1;
    request.wait = ReplyWait::noWait();
    request.waitAgainOnSuccess = false;
    request.idleOnGiveUp = false;
    return request;
}

QCoro::Task<DriveProbe::Outcome> DriveProbe::probe(DriveLink &link)
{
    const TransactionResult result = co_await link.transact(request());
    Outcome outcome;
    outcome.commErrors = result.commErrors;
    outcome.found = !result.rejected && result.commErrors <= mostErrorsOfAPresentDrive && link.port().isOpen();
    outcome.result = result;
    co_return outcome;
}
