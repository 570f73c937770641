#pragma once

#include "link/SerialPort.h"

#include <QList>
#include <functional>

class VirtualClock;

// A serial port in virtual time. Bytes written are recorded; input arrives
// when the test (or a responder standing in for a drive) delivers it,
// possibly at a later virtual instant.
class FakeSerialPort final : public SerialPort {
    Q_OBJECT
public:
    explicit FakeSerialPort(VirtualClock &clock, QObject *parent = nullptr);

    void setDevice(const QString &device) override { m_device = device; }
    QString device() const override { return m_device; }
    bool open(const LineSettings &settings) override;
    QString errorText() const override { return m_errorText; }
    bool isOpen() const override { return m_open; }
    void close() override;
    void discardOutput() override {}
    void discardInput() override { m_input.clear(); }
    int bytesWaiting() override { return m_open ? int(m_input.size()) : 0; }
    QByteArray takeAll() override;
    QByteArray peekAll() override { return m_open ? m_input : QByteArray(); }
    bool writeByte(quint8 byte) override;

    // Test controls.
    void setOpenFails(const QString &reason) { m_openFailure = reason; }
    void deliver(const QByteArray &bytes)
    {
        if (!m_open || bytes.isEmpty())
            return;
        m_input.append(bytes);
        emit arrived(int(m_input.size()));
    }
    void deliverAt(qint64 atMs, const QByteArray &bytes);
    // Closes the port as a pulled adapter would.
    void vanish();

    // Called with every complete 8-byte request, as a drive would see it.
    std::function<void(const QByteArray &request)> responder;

    QByteArray written;          // everything ever written, in order
    QList<qint64> writeTimes;    // the virtual instant of each written byte
    QList<QByteArray> requests;  // complete 8-byte requests
    LineSettings lastSettings;

private:
    VirtualClock &m_clock;
    QString m_device;
    QString m_errorText;
    QString m_openFailure;
    bool m_open = false;
    QByteArray m_input;
    QByteArray m_pending;
};
