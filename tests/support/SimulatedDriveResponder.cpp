/*
 * Feeds each request the fake port sees into the RTU slave one byte at a time, at the virtual
 * times the bytes were written. It then turns each reply plan into events on the virtual clock:
 * either the port vanishing after a delay, or groups of reply bytes delivered in the millisecond
 * each byte completes. The constructor installs the request hook and the destructor removes it
 * while the port still exists. Scheduled actions hold a guarded pointer, so a port destroyed
 * meanwhile receives nothing.
 */
#include "SimulatedDriveResponder.h"

#include "FakeSerialPort.h"
#include "ReplyPlan.h"
#include "VirtualClock.h"

SimulatedDriveResponder::SimulatedDriveResponder(FakeSerialPort &port, VirtualClock &clock)
    : m_port(&port)
    , m_clock(clock)
{
    port.responder = [this](const QByteArray &request) { onRequest(request); };
}

SimulatedDriveResponder::~SimulatedDriveResponder()
{
    if (m_port)
        m_port->responder = nullptr;
}

void SimulatedDriveResponder::onRequest(const QByteArray &request)
{
    // Each byte reaches the slave at the instant it was written, so the
    // slave's framing sees the same gaps as on a real line.
    const auto &times = m_port->writeTimes;
    // writeTimes has one entry per written byte, and the request is its last request.size()
    // entries; first goes negative when fewer times were recorded, and those bytes take the
    // current virtual time.
    const qint64 first = times.size() - request.size();
    QList<ReplyPlan> plans;
    for (int i = 0; i < request.size(); ++i) {
        const qint64 atMs = first + i >= 0 ? times[first + i] : m_clock.nowMs();
        // The slave counts in microseconds, hence the factor 1000.
        plans += m_slave.feed(QByteArrayView(request).sliced(i, 1), atMs * 1000);
    }
    for (const ReplyPlan &plan : plans)
        deliver(plan, m_clock.nowMs());
}

void SimulatedDriveResponder::deliver(const ReplyPlan &plan, qint64 requestEndMs)
{
    const QPointer<FakeSerialPort> port = m_port;
    if (plan.vanishes()) {
        // The vanish delay rounds up to whole milliseconds: 1500 µs after a request ending at 10
        // ms gives 10 + 2 = 12 ms.
        m_clock.schedule(requestEndMs + (plan.vanishAfterUs + 999) / 1000, [port] {
            if (port)
                port->vanish();
        });
        return;
    }
    const QList<ReplyLine::TimedByte> placed = m_line.place(plan, requestEndMs * 1000);
    // Bytes completed within the same millisecond arrive together.
    int from = 0;
    while (from < placed.size()) {
        // Only consecutive bytes are grouped: 10001 µs and 10900 µs both round up to 11 ms and
        // arrive together, while 11001 µs starts a new group at 12 ms.
        const qint64 atMs = (placed[from].atUs + 999) / 1000;
        QByteArray group;
        int to = from;
        for (; to < placed.size() && (placed[to].atUs + 999) / 1000 == atMs; ++to)
            group.append(placed[to].byte);
        m_clock.schedule(atMs, [port, group] {
            if (port)
                port->deliver(group);
        });
        from = to;
    }
}
