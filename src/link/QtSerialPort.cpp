#include "link/QtSerialPort.h"

#include <QSerialPort>

#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#endif

namespace {
// USB adapters hold received bytes for up to 16 ms by default, longer than
// the drive's whole reply window; ask the driver to pass them on at once.
// Drivers without the setting (pseudo-terminals among them) refuse quietly.
// True when the setting was switched on here and must be switched off again.
bool requestLowLatency(QSerialPort &port)
{
#ifdef Q_OS_LINUX
    const int fd = int(port.handle());
    serial_struct settings {};
    if (fd >= 0 && ioctl(fd, TIOCGSERIAL, &settings) == 0 && !(settings.flags & ASYNC_LOW_LATENCY)) {
        settings.flags |= ASYNC_LOW_LATENCY;
        return ioctl(fd, TIOCSSERIAL, &settings) == 0;
    }
#else
    Q_UNUSED(port);
#endif
    return false;
}

// Whether the device behind an open port is really gone (adapter pulled,
// terminal closed): the driver then reports a hang-up or an error on it.
bool deviceGone(QSerialPort &port)
{
#ifdef Q_OS_LINUX
    pollfd watched {int(port.handle()), POLLIN, 0};
    if (watched.fd < 0 || ::poll(&watched, 1, 0) < 0)
        return true;
    return (watched.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    Q_UNUSED(port);
    return true;
#endif
}

// Leaves the adapter as other programs found it.
void restoreLatency(QSerialPort &port)
{
#ifdef Q_OS_LINUX
    const int fd = int(port.handle());
    serial_struct settings {};
    if (fd >= 0 && ioctl(fd, TIOCGSERIAL, &settings) == 0 && (settings.flags & ASYNC_LOW_LATENCY)) {
        settings.flags &= ~ASYNC_LOW_LATENCY;
        ioctl(fd, TIOCSSERIAL, &settings);
    }
#else
    Q_UNUSED(port);
#endif
}
} // namespace

QtSerialPort::QtSerialPort(QObject *parent)
    : SerialPort(parent)
    , m_port(new QSerialPort(this))
{
    connect(m_port, &QSerialPort::errorOccurred, this, &QtSerialPort::onError);
    connect(m_port, &QSerialPort::readyRead, this, [this] { emit arrived(int(m_port->bytesAvailable())); });
}

QtSerialPort::~QtSerialPort() = default;

void QtSerialPort::setDevice(const QString &device)
{
    m_device = device;
}

QString QtSerialPort::device() const
{
    return m_device;
}

bool QtSerialPort::open(const LineSettings &settings)
{
    if (m_port->isOpen())
        closeDevice();
    m_errorText.clear();
    m_refusedAsBusy = false;
    if (m_device.isEmpty()) {
        m_errorText = tr("No serial device is mapped to this port.");
        return false;
    }
    m_port->setPortName(m_device);
    const bool opened = m_port->open(QIODevice::ReadWrite);
    // A pseudo-terminal can report a stale error string after a good open;
    // the error code is what counts.
    if (!opened || m_port->error() != QSerialPort::NoError) {
        m_errorText = m_port->errorString();
        // The driver says "permission" both for a locked device and for a
        // missing right; the mode bits tell the two apart later.
        m_refusedAsBusy = m_port->error() == QSerialPort::PermissionError;
        m_port->close();
        return false;
    }
    const bool configured = m_port->setBaudRate(settings.baudRate)
        && m_port->setDataBits(settings.dataBits == 7 ? QSerialPort::Data7 : QSerialPort::Data8)
        && m_port->setParity(settings.parity ? QSerialPort::EvenParity : QSerialPort::NoParity)
        && m_port->setStopBits(settings.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop)
        && m_port->setFlowControl(QSerialPort::NoFlowControl);
    if (!configured) {
        m_errorText = m_port->errorString();
        m_port->close();
        return false;
    }
    m_restoreLatency = requestLowLatency(*m_port);
    m_port->clear();
    emit openChanged(true);
    return true;
}

QString QtSerialPort::errorText() const
{
    return m_errorText;
}

bool QtSerialPort::isOpen() const
{
    return m_port->isOpen();
}

void QtSerialPort::close()
{
    if (!m_port->isOpen())
        return;
    closeDevice();
    emit openChanged(false);
}

void QtSerialPort::closeDevice()
{
    if (m_restoreLatency) {
        m_restoreLatency = false;
        restoreLatency(*m_port);
    }
    m_port->close();
}

void QtSerialPort::discardOutput()
{
    if (m_port->isOpen())
        m_port->clear(QSerialPort::Output);
}

void QtSerialPort::discardInput()
{
    if (!m_port->isOpen())
        return;
    // Bytes already in Qt's buffer and bytes still in the driver both go.
    m_port->clear(QSerialPort::Input);
    m_port->readAll();
}

void QtSerialPort::pullFromDriver()
{
    // Bytes the driver holds reach Qt's buffer only when the event loop gets
    // round to the port; a look right after a wait must not miss a reply
    // that has arrived by then.
#ifdef Q_OS_LINUX
    int pending = 0;
    if (ioctl(int(m_port->handle()), FIONREAD, &pending) == 0 && pending > 0)
        m_port->waitForReadyRead(0);
#endif
}

int QtSerialPort::bytesWaiting()
{
    if (!m_port->isOpen())
        return 0;
    pullFromDriver();
    return int(m_port->bytesAvailable());
}

QByteArray QtSerialPort::takeAll()
{
    if (!m_port->isOpen())
        return {};
    pullFromDriver();
    return m_port->readAll();
}

QByteArray QtSerialPort::peekAll()
{
    if (!m_port->isOpen())
        return {};
    return m_port->peek(m_port->bytesAvailable());
}

bool QtSerialPort::writeByte(quint8 byte)
{
    if (!m_port->isOpen())
        return false;
    const char c = char(byte);
    if (m_port->write(&c, 1) != 1)
        return false;
    // Without a flush Qt holds the byte until the event loop runs; the gaps
    // between request bytes are part of the drive's timing.
    m_port->flush();
    return true;
}

void QtSerialPort::resumeReader()
{
    // An empty read of an empty buffer takes no byte; it only lets Qt watch
    // the device again.
    if (m_port->isOpen() && m_port->bytesAvailable() == 0) {
        char none;
        m_port->read(&none, 1);
    }
}

void QtSerialPort::onError()
{
    const auto error = m_port->error();
    if (error == QSerialPort::NoError)
        return;
    if (error == QSerialPort::ResourceError && m_port->isOpen()) {
        // A read that finds nothing (a look at the port in the same turn of
        // the event loop took the bytes) is reported with whatever error the
        // thread's last failed call left behind, often "Resource temporarily
        // unavailable". Only a device that has hung up has vanished. Qt pauses
        // its reader on that error until the next read; resume it once this
        // read has unwound, so a device that hangs up while the line is idle
        // is still noticed.
        if (!deviceGone(*m_port)) {
            m_port->clearError();
            QMetaObject::invokeMethod(this, &QtSerialPort::resumeReader, Qt::QueuedConnection);
            return;
        }
        m_errorText = m_port->errorString();
        closeDevice();
        emit openChanged(false);
        emit vanished();
    }
}
