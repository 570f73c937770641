#pragma once

#include "link/Transaction.h"

#include <QCoroTask>

class DriveLink;

// The check that a drive is behind an open port: one read of register 0,
// a single attempt and no reply wait (receiveFrame's own waiting passes give
// the drive its time); nothing goes to the status panel and no message is
// shown. A late or damaged reply still shows that a drive is there: only a
// reply that never completes (commErrors above 10) means no drive.
namespace DriveProbe {

struct Outcome {
    bool found = false;
    quint8 commErrors = 0;
    TransactionResult result;
};

TransactionSpec request();

// Probes over the link's port, which the caller has opened. A port that
// closes meanwhile (adapter pulled) counts as no drive.
QCoro::Task<Outcome> probe(DriveLink &link);

} // namespace DriveProbe
