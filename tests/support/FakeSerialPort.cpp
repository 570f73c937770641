/*
 * Implements the fake port on the virtual clock. Each written byte is logged with its virtual
 * time, and the bytes are cut into 8-byte requests for the responder. Scheduled input reaches the
 * buffer through deliver() when the clock gets there.
 */
#include "FakeSerialPort.h"

#include "VirtualClock.h"

FakeSerialPort::FakeSerialPort(VirtualClock &clock, QObject *parent)
    : SerialPort(parent)
    , m_clock(clock)
{
}

bool FakeSerialPort::open(const LineSettings &settings)
{
    // The settings are kept even when the open is made to fail, so a test can check what was asked
    // for.
    lastSettings = settings;
    if (!m_openFailure.isEmpty()) {
        m_errorText = m_openFailure;
        return false;
    }
    m_open = true;
    // Partial bytes from before a reopen are dropped, so request framing restarts at the open.
    m_pending.clear();
    m_input.clear();
    emit openChanged(true);
    return true;
}

void FakeSerialPort::close()
{
    if (!m_open)
        return;
    m_open = false;
    emit openChanged(false);
}

QByteArray FakeSerialPort::takeAll()
{
    if (!m_open)
        return {};
    QByteArray all = m_input;
    m_input.clear();
    return all;
}

bool FakeSerialPort::writeByte(quint8 byte)
{
    if (!m_open)
        return false;
    written.append(char(byte));
    writeTimes.append(m_clock.nowMs());
    m_pending.append(char(byte));
    if (m_pending.size() == 8) {
        const QByteArray request = m_pending;
        m_pending.clear();
        requests.append(request);
        if (responder)
            responder(request);
    }
    return true;
}

void FakeSerialPort::deliverAt(qint64 atMs, const QByteArray &bytes)
{
    // The bytes are copied into the task; if the port is closed by then, deliver() drops them.
    m_clock.schedule(atMs, [this, bytes] { deliver(bytes); });
}

void FakeSerialPort::vanish()
{
    if (!m_open)
        return;
    m_open = false;
    m_input.clear();
    emit openChanged(false);
    emit vanished();
}
