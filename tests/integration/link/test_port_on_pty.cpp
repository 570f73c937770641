#include "PseudoTerminal.h"
#include "link/QtSerialPort.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

// The real serial port on a pseudo-terminal, where the event loop and the
// link's own looks at the port meet.
class PortOnPtyTest : public QObject {
    Q_OBJECT
private slots:
    // Bytes that were there when the event loop looked can be gone when the
    // port's own reader gets its turn: a look of the link in the same turn
    // took them. The reader then reads nothing, and the error it reports is
    // whatever the last failed call in the thread left behind; here a
    // simulated drive's read of its terminal that found nothing to read
    // ("Resource temporarily unavailable"). That is not a vanished port.
    void readerFindingNothingKeepsThePortOpen()
    {
        PseudoTerminal pty;
        QVERIFY2(pty.open(), qPrintable(pty.errorText()));
        // A second opening of the same terminal, woken before the port's own reader.
        const int other = ::open(qPrintable(pty.slavePath()), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(other >= 0);
        QSocketNotifier first(other, QSocketNotifier::Read);
        connect(&first, &QSocketNotifier::activated, this, [other, &pty] {
            char bytes[64];
            while (::read(other, bytes, sizeof bytes) > 0) {
            }
            pty.readAvailable();
        });
        QtSerialPort port;
        port.setDevice(pty.slavePath());
        QVERIFY2(port.open(LineSettings{}), qPrintable(port.errorText()));
        QSignalSpy vanished(&port, &SerialPort::vanished);

        for (int round = 0; round < 5; ++round) {
            QCOMPARE(pty.write(QByteArray::fromHex("01030203e8b8fa")), qint64(7));
            usleep(20000); // on the terminal before the event loop looks
            QCoreApplication::processEvents();
            QVERIFY2(port.isOpen(), qPrintable(QStringLiteral("closed in round %1: %2").arg(round).arg(port.errorText())));
        }
        QCOMPARE(vanished.count(), 0);

        // The port still takes what arrives next.
        QCOMPARE(pty.write(QByteArray::fromHex("0106")), qint64(2));
        first.setEnabled(false);
        QTRY_COMPARE_WITH_TIMEOUT(port.bytesWaiting(), 2, 2000);
        ::close(other);
    }
};

QTEST_GUILESS_MAIN(PortOnPtyTest)
#include "test_port_on_pty.moc"
