#pragma once

#include "FakeSerialPort.h"
#include "ReplyBytes.h"
#include "VirtualClock.h"

#include <QList>
#include <QMap>
#include <QPair>

// A drive that answers the parameter window in virtual time: one-register
// reads and writes, with requests for chosen registers left unanswered a
// number of times.
class FakeParameterDrive {
public:
    FakeParameterDrive(FakeSerialPort &port, VirtualClock &clock)
        : m_port(port)
        , m_clock(clock)
    {
        m_port.responder = [this](const QByteArray &request) { answer(request); };
    }

    QMap<int, quint16> registers;
    QList<QPair<int, quint16>> writes;   // every function-6 write carried out, in order
    QMap<int, int> unansweredRequests;   // register -> requests still to be ignored

private:
    void answer(const QByteArray &request)
    {
        const int function = quint8(request[1]);
        const int reg = quint8(request[2]) << 8 | quint8(request[3]);
        const quint16 quantity = quint16(quint8(request[4]) << 8 | quint8(request[5]));
        if (unansweredRequests.value(reg) > 0) {
            --unansweredRequests[reg];
            return;
        }
        QByteArray reply;
        if (function == 3) {
            reply = ReplyBytes::readReply({registers.value(reg)});
        } else if (function == 6) {
            registers[reg] = quantity;
            writes.append({reg, quantity});
            reply = ReplyBytes::writeEcho(quint16(reg), quantity);
        }
        m_port.deliverAt(m_clock.nowMs() + 1, reply);
    }

    FakeSerialPort &m_port;
    VirtualClock &m_clock;
};
