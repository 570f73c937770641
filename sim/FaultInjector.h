#pragma once

#include "Fault.h"
#include "ReplyPlan.h"

#include <deque>

// Decides which fault the next reply carries: the front of a queue of faults,
// each for a number of replies, or else a persistent fault that hits every
// n-th reply.
class FaultInjector {
public:
    void enqueue(const Fault &fault);
    // Fault::pass() ends the persistent mode.
    void setPersistent(const Fault &fault, int every = 1);
    void clear();
    int queued() const { return int(m_queue.size()); }

    // The fault for the reply to `request`; takes it from the queue. A
    // queued fault bound to a write (Fault::onWrite) lets other requests pass.
    Fault next(const QByteArray &request = {});

    // Bends a reply plan by a fault of the line (drop, delay, damage, foreign
    // address, stray byte, split). Faults of the drive itself (exception,
    // vanish) are the slave's to build.
    static void shape(ReplyPlan &plan, const Fault &fault);

private:
    std::deque<Fault> m_queue;
    Fault m_persistent;
    int m_every = 1;
    int m_repliesSincePersistent = 0;
};
