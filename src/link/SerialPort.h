#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// Line settings of the drive link; the drive only ever runs 38400 8N2.
struct LineSettings {
    qint32 baudRate = 38400;
    int dataBits = 8;
    int stopBits = 2;
    bool parity = false;
};

// What the drive link asks of a serial port and nothing more. All calls are
// safe on a closed port: they do nothing, report nothing waiting, or fail.
class SerialPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SerialPort() override = default;

    // Chooses the device (a path such as /dev/ttyUSB0) the next open() uses.
    virtual void setDevice(const QString &device) = 0;
    virtual QString device() const = 0;

    // Opens with the given settings. On failure returns false and errorText()
    // says why (missing, busy, no permission).
    virtual bool open(const LineSettings &settings) = 0;
    virtual QString errorText() const = 0;
    // After a failed open: the driver refused because another program holds the device.
    virtual bool refusedAsBusy() const { return false; }
    virtual bool isOpen() const = 0;
    virtual void close() = 0;

    virtual void discardOutput() = 0;
    virtual void discardInput() = 0;
    virtual int bytesWaiting() = 0;
    virtual QByteArray takeAll() = 0;
    // The waiting bytes without taking them, for the link's figures and trace
    // when a reply is left in the port; a port that cannot show them says none.
    virtual QByteArray peekAll() { return {}; }
    // Queues one byte and pushes it towards the line at once.
    virtual bool writeByte(quint8 byte) = 0;

signals:
    // The port closed by itself (adapter pulled, peer gone).
    void vanished();
    void openChanged(bool open);
    // New bytes reached the port's buffer, which now holds bytesBuffered;
    // told as soon as the event loop sees them, so a link waiting for a
    // reply knows when its bytes came.
    void arrived(int bytesBuffered);
};
