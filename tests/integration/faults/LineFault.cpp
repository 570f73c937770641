/*
 * Names each line fault for the matrix columns and failure lines, and arms a fault on the
 * simulated drive's injector, either as one-shot faults in a queue or as a persistent fault.
 */
#include "LineFault.h"

#include "FaultInjector.h"

QString lineFaultName(LineFault fault)
{
    switch (fault) {
    case LineFault::NoReply: return QStringLiteral("no reply");
    case LineFault::DamagedOnce: return QStringLiteral("damaged once");
    case LineFault::DamagedAlways: return QStringLiteral("damaged always");
    case LineFault::Late: return QStringLiteral("late");
    case LineFault::StrayByte: return QStringLiteral("stray byte");
    case LineFault::OtherAddress: return QStringLiteral("other address");
    case LineFault::Exception: return QStringLiteral("exception");
    case LineFault::Split: return QStringLiteral("split 16 ms");
    case LineFault::Vanish: return QStringLiteral("port vanishes");
    }
    return {};
}

void armLineFault(FaultInjector &faults, LineFault fault, int goodReplies, int vanishAfter)
{
    // Cleared first, so nothing armed for an earlier cell carries over; the probe's untouched
    // replies go into the queue ahead of any one-shot fault.
    faults.clear();
    if (goodReplies > 0)
        faults.enqueue(Fault::pass().times(goodReplies));
    switch (fault) {
    case LineFault::NoReply: faults.setPersistent(Fault::drop()); break;
    case LineFault::DamagedOnce: faults.enqueue(Fault::damage(3)); break;
    case LineFault::DamagedAlways: faults.setPersistent(Fault::damage(3)); break;
    case LineFault::Late: faults.enqueue(Fault::delay(10)); break;
    case LineFault::StrayByte: faults.enqueue(Fault::strayByte(0x55)); break;
    case LineFault::OtherAddress: faults.enqueue(Fault::foreignAddress(2)); break;
    case LineFault::Exception: faults.enqueue(Fault::exception(4)); break;
    case LineFault::Split: faults.setPersistent(Fault::split(4, 16)); break;
    // The vanish waits behind the extra passes. Campaign passes 1 when an operation has more than
    // one exchange, so for the command line read (one probe reply first) the port goes away after
    // two good replies; a single-exchange operation loses it in place of its only reply.
    case LineFault::Vanish:
        if (vanishAfter > 0)
            faults.enqueue(Fault::pass().times(vanishAfter));
        faults.enqueue(Fault::vanish());
        break;
    }
}
