/*
 * These tests cover the request frames the link puts on the line, each run on a fresh LinkFixture
 * so commErrors and rxExpectedLen start clean. They check the checksum bytes calcCrc leaves in the
 * link state and the 8-byte frames sendFrame writes for reads and writes. They also check
 * one-millisecond byte pacing, waitMs timing, and the flushing of stale input. Float values that
 * do not fit 16 bits are refused unsent, and unknown function codes are still sent.
 */
#include "LinkFixture.h"

#include "link/Crc.h"

#include <cmath>
#include <limits>

// Request frames as they go on the line.
class FramesTest : public QObject {
    Q_OBJECT
private slots:
    void checksumVectors_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("lo");
        QTest::addColumn<int>("hi");
        // The low byte is sent first: this read frame ends 84 0A on the wire, as the "read 1 from
        // 0" row below shows.
        QTest::newRow("read one register") << QByteArray::fromHex("010300000001") << 0x84 << 0x0A;
        // "123456789" is the standard CRC-16/MODBUS check string, whose check value is 0x4B37.
        QTest::newRow("check value") << QByteArray("123456789") << 0x37 << 0x4B;
        // With no input, the checksum stays at its initial value 0xFFFF.
        QTest::newRow("empty") << QByteArray() << 0xFF << 0xFF;
    }
    void checksumVectors()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, lo);
        QFETCH(int, hi);
        LinkFixture f;
        f.link.calcCrc(bytes);
        QCOMPARE(int(f.link.state().crcLo), lo);
        QCOMPARE(int(f.link.state().crcHi), hi);
    }

    void framesOnTheWire_data()
    {
        QTest::addColumn<int>("function");
        // reg and quantity are floats, as sendFrame takes them, so rounding and range checks can
        // be exercised.
        QTest::addColumn<float>("reg");
        QTest::addColumn<float>("quantity");
        QTest::addColumn<QByteArray>("wire");
        // The expected reply length is 2 x quantity + 6 for reads (1 gives 8, 10 gives 26, 200
        // gives 406) and 8 for writes.
        QTest::addColumn<int>("expectedLen");
        QTest::addColumn<QByteArray>("quantityBytes");
        QTest::newRow("read 1 from 0") << 3 << 0.f << 1.f << QByteArray::fromHex("010300000001840A") << 8 << QByteArray("0001");
        QTest::newRow("read 10 from 16") << 3 << 16.f << 10.f << QByteArray::fromHex("01030010000AC408") << 26 << QByteArray("000a");
        QTest::newRow("read 200 from 5") << 3 << 5.f << 200.f << QByteArray() << 406 << QByteArray("00c8");
        QTest::newRow("write 1 to 16") << 6 << 16.f << 1.f << QByteArray::fromHex("01060010000149CF") << 8 << QByteArray("0001");
        // Halves round to even: 1024.5 becomes 1024 (0x0400) and 1025.5 becomes 1026 (0x0402).
        QTest::newRow("tie to even down") << 6 << 31.f << 1024.5f << QByteArray() << 8 << QByteArray("0400");
        QTest::newRow("tie to even up") << 6 << 31.f << 1025.5f << QByteArray() << 8 << QByteArray("0402");
        QTest::newRow("largest value") << 6 << 31.f << 65535.f << QByteArray() << 8 << QByteArray("ffff");
        QTest::newRow("zero") << 6 << 31.f << 0.f << QByteArray() << 8 << QByteArray("0000");
    }
    void framesOnTheWire()
    {
        QFETCH(int, function);
        QFETCH(float, reg);
        QFETCH(float, quantity);
        QFETCH(QByteArray, wire);
        QFETCH(int, expectedLen);
        QFETCH(QByteArray, quantityBytes);
        LinkFixture f;
        // commErrors is seeded nonzero so that the check below shows a good send resets it to 0.
        f.link.state().commErrors = 7;
        QVERIFY(f.run(f.link.sendFrame(1, quint8(function), reg, quantity)));

        // Every function gives 8 bytes: address, function, two register bytes, two quantity bytes,
        // then the CRC.
        QCOMPARE(f.port.written.size(), 8);
        if (!wire.isEmpty())
            QCOMPARE(f.port.written.toHex(), wire.toHex());
        const QByteArray written = f.port.written;
        // The CRC is recomputed with crc16Modbus, independently of calcCrc, and compared against
        // bytes 6 (low) and 7 (high).
        QCOMPARE(crc16Modbus(written.left(6)), quint16(quint8(written[7]) << 8 | quint8(written[6])));
        QCOMPARE(int(f.link.state().rxExpectedLen), expectedLen);
        QCOMPARE(int(f.link.state().commErrors), 0);
        QCOMPARE(f.link.state().txFrame, written.left(6));
        // The quantity goes big-endian in bytes 4 and 5.
        QCOMPARE(written.mid(4, 2).toHex(), quantityBytes);
    }

    // One byte at a time with at least 1 ms between bytes, and after the last one.
    void bytesLeaveOneMillisecondApart()
    {
        LinkFixture f;
        const qint64 start = f.clock.nowMs();
        f.run(f.link.sendFrame(1, 3, 0, 1));
        QCOMPARE(f.port.writeTimes.size(), 8);
        for (int i = 1; i < 8; ++i)
            QVERIFY(f.port.writeTimes[i] - f.port.writeTimes[i - 1] >= 1);
        // Eight bytes with a gap after each give at least 8 ms in total.
        QVERIFY(f.clock.nowMs() - start >= 8);
    }

    void waitLastsItsMilliseconds()
    {
        // The 0 case checks that waitMs(0) advances no virtual time.
        for (int ms : {0, 1, 7, 111}) {
            LinkFixture f;
            const qint64 start = f.clock.nowMs();
            f.run(f.link.waitMs(ms));
            QCOMPARE(f.clock.nowMs() - start, qint64(ms));
        }
    }

    void staleInputIsDiscarded()
    {
        LinkFixture f;
        // A partial reply left in the port must be flushed before sending, so that it is not read
        // as the answer.
        f.port.deliver(QByteArray::fromHex("0103020001"));
        f.run(f.link.sendFrame(1, 3, 0, 1));
        QCOMPARE(f.port.bytesWaiting(), 0);
    }

    void valuesThatDoNotFitAreNeverSent_data()
    {
        QTest::addColumn<float>("reg");
        QTest::addColumn<float>("quantity");
        QTest::newRow("negative") << 31.f << -1.f;
        QTest::newRow("above 65535") << 31.f << 65536.f;
        // 65535.6 rounds to 65536, so the fit is checked after rounding.
        QTest::newRow("rounds above 65535") << 31.f << 65535.6f;
        QTest::newRow("not a number") << 31.f << std::numeric_limits<float>::quiet_NaN();
        QTest::newRow("register out of range") << 70000.f << 1.f;
    }
    void valuesThatDoNotFitAreNeverSent()
    {
        QFETCH(float, reg);
        QFETCH(float, quantity);
        LinkFixture f;
        QVERIFY(!f.run(f.link.sendFrame(1, 6, reg, quantity)));
        QVERIFY(f.port.written.isEmpty());
        // A refusal writes nothing and leaves commErrors nonzero.
        QVERIFY(f.link.state().commErrors != 0);
    }

    void unknownFunctionIsReportedAndSentAllTheSame()
    {
        LinkFixture f;
        // rxExpectedLen is preset so the test can show that an unknown function leaves it as it
        // was.
        f.link.state().rxExpectedLen = 26;
        f.run(f.link.sendFrame(1, 5, 0, 1));
        QCOMPARE(f.messages.shown.size(), 1);
        // The text, including its full-width exclamation mark, is matched exactly.
        QCOMPARE(f.messages.shown[0].text, QStringLiteral("Fail in  reveiving monitor datas \uFF01"));
        QCOMPARE(f.messages.shown[0].title, QStringLiteral("Com Error"));
        QCOMPARE(f.port.written.size(), 8);
        QCOMPARE(int(f.link.state().rxExpectedLen), 26);

        f.messages.shown.clear();
        // Function 10 is also sent with rxExpectedLen unchanged, but unlike function 5 it raises
        // no message.
        f.run(f.link.sendFrame(1, 10, 0, 1));
        QVERIFY(f.messages.shown.isEmpty());
        QCOMPARE(int(f.link.state().rxExpectedLen), 26);
    }
};

QTEST_GUILESS_MAIN(FramesTest)
#include "test_frames.moc"
