/*
 * Declares the QSerialPort-backed port: the public overrides open, read and write the device set
 * by setDevice, while the private helpers handle port errors, resume Qt's paused reader, pull
 * driver bytes into Qt's buffer and close without signalling.
 */
#pragma once

#include "link/SerialPort.h"

class QSerialPort;

// SerialPort on QSerialPort: raw binary, no flow control.
class QtSerialPort final : public SerialPort {
    Q_OBJECT
public:
    explicit QtSerialPort(QObject *parent = nullptr);
    ~QtSerialPort() override;

    void setDevice(const QString &device) override;
    QString device() const override;
    bool open(const LineSettings &settings) override;
    QString errorText() const override;
    bool refusedAsBusy() const override { return m_refusedAsBusy; }
    bool isOpen() const override;
    void close() override;
    void discardOutput() override;
    void discardInput() override;
    int bytesWaiting() override;
    QByteArray takeAll() override;
    QByteArray peekAll() override;
    bool writeByte(quint8 byte) override;

private:
    void onError();
    void resumeReader();
    void pullFromDriver();
    void closeDevice();

    QSerialPort *m_port;
    QString m_device;
    QString m_errorText;
    // Set by open when Qt reports a permission error, which may mean a lock or a missing right.
    bool m_refusedAsBusy = false;
    bool m_restoreLatency = false; // low latency was switched on by this program
};
