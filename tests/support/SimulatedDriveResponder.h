#pragma once

#include "DriveModel.h"
#include "ReplyLine.h"
#include "RtuSlave.h"

#include <QPointer>

class FakeSerialPort;
class VirtualClock;
struct ReplyPlan;

// Puts the simulated drive's logic behind a FakeSerialPort in virtual time:
// every request the port sees goes to the RTU slave, and each reply byte is
// delivered at the virtual millisecond in which a real line would complete
// it. Unit tests of windows thus meet the same drive as the integration tests,
// instantly.
class SimulatedDriveResponder {
public:
    // Installs itself as the port's responder.
    SimulatedDriveResponder(FakeSerialPort &port, VirtualClock &clock);
    ~SimulatedDriveResponder();
    SimulatedDriveResponder(const SimulatedDriveResponder &) = delete;
    SimulatedDriveResponder &operator=(const SimulatedDriveResponder &) = delete;

    DriveModel &model() { return m_model; }
    RtuSlave &slave() { return m_slave; }

private:
    void onRequest(const QByteArray &request);
    void deliver(const ReplyPlan &plan, qint64 requestEndMs);

    QPointer<FakeSerialPort> m_port;
    VirtualClock &m_clock;
    DriveModel m_model;
    RtuSlave m_slave{m_model};
    ReplyLine m_line;
};
