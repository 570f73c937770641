#include "FakeSerialPort.h"
#include "RecordingMessages.h"
#include "VirtualClock.h"
#include "link/Crc.h"
#include "link/DriveLink.h"
#include "link/StatusText.h"

#include <QTest>

class FramesTest : public QObject {
    Q_OBJECT
private slots:
    void checksumVectors_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("lo");
        QTest::addColumn<int>("hi");
        QTest::newRow("read one register") << QByteArray::fromHex("010300000001") << 0x84 << 0x0A;
        QTest::newRow("check value") << QByteArray("123456789") << 0x37 << 0x4B;
        QTest::newRow("empty") << QByteArray() << 0xFF << 0xFF;
    }
    void checksumVectors()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, lo);
        QFETCH(int, hi);
        VirtualClock clock;
        FakeSerialPort port(clock);
        RecordingMessages messages;
        StatusText status;
        DriveLink link(port, clock, messages, status);
        link.calcCrc(bytes);
        QCOMPARE(int(link.state().crcLo), lo);
        QCOMPARE(int(link.state().crcHi), hi);
    }
};

QTEST_GUILESS_MAIN(FramesTest)
#include "test_frames.moc"
