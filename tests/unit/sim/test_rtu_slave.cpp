/*
 * Drives the simulated drive's RTU slave byte by byte on a virtual microsecond clock and checks
 * the ReplyPlan it returns: the reply bytes, the silence before each chunk and each byte's arrival
 * time, together with the DriveModel's RAM and EEPROM afterwards. Requests are built by request()
 * and sealed with the Modbus CRC, so altering a byte after sealing gives a frame the slave must
 * ignore. Faults queued on the slave reshape single replies, and a persistent one recurs.
 */
#include "DriveModel.h"
#include "ReplyLine.h"
#include "RtuSlave.h"
#include "WireTiming.h"
#include "link/Crc.h"

#include <QTest>

namespace {
// Appends the CRC-16 of the whole frame, low byte first, making a complete RTU frame.
QByteArray sealed(QByteArray frame)
{
    const quint16 crc = crc16Modbus(frame);
    frame.append(char(crcLowByte(crc)));
    frame.append(char(crcHighByte(crc)));
    return frame;
}

// Address, function, then register and quantity each high byte first; for a write (function 6) the
// quantity slot carries the value, so request(6, 0, 1234) stores 1234 in register 0.
QByteArray request(int function, int reg, int quantity, int address = 1)
{
    QByteArray frame;
    frame.append(char(address));
    frame.append(char(function));
    frame.append(char(reg >> 8));
    frame.append(char(reg & 0xFF));
    frame.append(char(quantity >> 8));
    frame.append(char(quantity & 0xFF));
    return sealed(frame);
}

bool checksumValid(const QByteArray &frame)
{
    // Reseals all but the last two bytes and compares; frames under three bytes never count as
    // valid.
    return frame.size() >= 3 && sealed(frame.first(frame.size() - 2)) == frame;
}

// The slave fed as the tool sends: one byte, then a gap of gapMs.
struct Bench {
    DriveModel model;
    RtuSlave slave{model};
    qint64 nowUs = 0;

    // Each byte is fed at the current time and the clock then moves gapMs on, so an 8-byte request
    // at the default gap spans 8 ms; plans from every call are kept in order.
    QList<ReplyPlan> send(const QByteArray &bytes, int gapMs = 1)
    {
        QList<ReplyPlan> plans;
        for (char byte : bytes) {
            plans += slave.feed(QByteArrayView(&byte, 1), nowUs);
            nowUs += gapMs * 1000;
        }
        return plans;
    }

    // The one reply to a request; fails the test if there is not exactly one.
    ReplyPlan answer(const QByteArray &bytes)
    {
        const auto plans = send(bytes);
        // qFatal ends the whole test process, not only the current test.
        if (plans.size() != 1)
            qFatal("expected one reply plan, got %d", int(plans.size()));
        return plans.first();
    }
};
} // namespace

Q_DECLARE_METATYPE(Fault)

class RtuSlaveTest : public QObject {
    Q_OBJECT
private slots:
    void readsRegisters()
    {
        Bench bench;
        bench.model.seedFaultHistory({0x01, 0x10, 0x40});

        QCOMPARE(bench.answer(request(3, 0, 1)).bytes(), QByteArray::fromHex("01030203e8b8fa"));

        // Ten registers from 16 hold the seeded history: 3 header bytes, 20 data bytes and 2 CRC
        // bytes make 25.
        const QByteArray history = bench.answer(request(3, 16, 10)).bytes();
        QCOMPARE(history.size(), 25);
        QCOMPARE(history.first(9), QByteArray::fromHex("010314" "0001" "0010" "0040"));
        QVERIFY(checksumValid(history));

        // The drive's one-byte count: 400 mod 256.
        bench.model.setRam(5, 0xFFFF);
        // Register 204 is the last of the 200 read from 5, so its bytes start at 3 + 199 × 2 =
        // 401.
        bench.model.setRam(204, 0x8000);
        const QByteArray capture = bench.answer(request(3, 5, 200)).bytes();
        // 3 + 400 + 2 bytes; the count byte at offset 2 holds 400 mod 256 = 144.
        QCOMPARE(capture.size(), 405);
        QCOMPARE(capture.first(5), QByteArray::fromHex("010390ffff"));
        QCOMPARE(capture.mid(401, 2), QByteArray::fromHex("8000"));
        QVERIFY(checksumValid(capture));
    }

    void replyTimingFollowsTheLine()
    {
        Bench bench;
        const ReplyPlan read = bench.answer(request(3, 0, 1));
        const auto times = read.arrivalTimesUs();
        QCOMPARE(times.size(), 7);
        QCOMPARE(times.first(), WireTiming::answerLatencyUs + 286);
        // Arrival times are rounded from a running total, not summed whole per byte: 7 × 286 would
        // be 2002, yet the seventh byte lands at 2005.
        QCOMPARE(times.last(), WireTiming::answerLatencyUs + 2005);

        // 405 bytes take 116 ms on the wire, longer than the 111 ms standard wait.
        const auto captureTimes = bench.answer(request(3, 5, 200)).arrivalTimesUs();
        QCOMPARE(captureTimes.last(), WireTiming::answerLatencyUs + 116016);

        // The turnaround can be set, for a drive slower or quicker than the
        // simulated one; every kind of reply follows it.
        for (const qint64 turnaroundUs : {2000, 6000}) {
            // The setting stays on the slave for every later request on this bench.
            bench.slave.setAnswerLatencyUs(turnaroundUs);
            QCOMPARE(bench.answer(request(3, 0, 1)).arrivalTimesUs().first(), turnaroundUs + 286);
            QCOMPARE(bench.answer(request(6, 0, 1000)).arrivalTimesUs().first(), turnaroundUs + 286);
            QCOMPARE(bench.answer(request(3, 0, 7)).arrivalTimesUs().first(), turnaroundUs + 286); // an exception reply
        }
    }

    void repliesFollowEachOtherOnTheLine()
    {
        // A read sent while the drive still saves to EEPROM is answered after
        // the save's echo, never mixed into it.
        Bench bench;
        ReplyLine line;
        // Writing 1 to register 12 starts an EEPROM save, so the echo waits eepromSaveUs rather
        // than the usual turnaround.
        const auto echo = line.place(bench.answer(request(6, 12, 1)), 0);
        QCOMPARE(echo.size(), 8);
        QCOMPARE(echo.last().atUs, WireTiming::eepromSaveUs + WireTiming::bytesTimeUs(8));
        // Placed at 20 ms, the read's first byte lands one byte time after the echo's last, with
        // no second turnaround between.
        const auto read = line.place(bench.answer(request(3, 0, 1)), 20000);
        QCOMPARE(read.first().atUs, echo.last().atUs + 286);
        QCOMPARE(read.first().byte, '\x01');
    }

    void writeEchoesAndStores()
    {
        Bench bench;
        const QByteArray write = QByteArray::fromHex("0106001f20cd6059");
        const ReplyPlan plan = bench.answer(write);
        QCOMPARE(plan.bytes(), write);
        QCOMPARE(plan.chunks.first().silenceBeforeUs, WireTiming::answerLatencyUs);
        QCOMPARE(bench.model.ram(31), quint16(0x20CD));
        // The write reaches RAM only; EEPROM keeps 1024 until a save copies it.
        QCOMPARE(bench.model.eeprom(31), quint16(1024));
    }

    void aClampingDriveEchoesWhatWasSentAndKeepsItsLimit()
    {
        Bench bench;
        // Writes above 8000 to register 31 store 8000, while the echo still repeats the value
        // sent.
        bench.model.clampWrites(31, 8000);
        const QByteArray write = QByteArray::fromHex("0106001f20cd6059"); // 31 <- 8397
        QCOMPARE(bench.answer(write).bytes(), write);
        QCOMPARE(bench.model.ram(31), quint16(8000));
        bench.answer(QByteArray::fromHex("0106001f0400bacc")); // 31 <- 1024, under the limit
        QCOMPARE(bench.model.ram(31), quint16(1024));
    }

    void eepromSaveAndPowerCycle()
    {
        Bench bench;
        bench.answer(request(6, 0, 1234));
        // powerCycle reloads RAM from EEPROM, so the unsaved 1234 falls back to 1000.
        bench.model.powerCycle();
        QCOMPARE(bench.model.ram(0), quint16(1000)); // not saved: lost

        bench.answer(request(6, 0, 1234));
        const ReplyPlan save = bench.answer(request(6, 12, 1));
        QCOMPARE(save.bytes(), QByteArray::fromHex("0106000c00018809"));
        // The echo comes only when the copy is done.
        QCOMPARE(save.chunks.first().silenceBeforeUs, WireTiming::eepromSaveUs);
        QCOMPARE(bench.model.eeprom(0), quint16(1234));
        // Register 12 reads 0 again once the save is done.
        QCOMPARE(bench.model.ram(12), quint16(0));

        bench.answer(request(6, 0, 7));
        bench.model.powerCycle();
        // The later write of 7 was never saved, so the saved 1234 returns.
        QCOMPARE(bench.model.ram(0), quint16(1234));
    }

    void clearsFaultHistory()
    {
        Bench bench;
        bench.model.seedFaultHistory({1, 2, 4, 8, 16, 64, 1, 2, 4, 8});
        // The echo repeats the request, and all ten history registers are cleared in RAM and
        // EEPROM.
        QCOMPARE(bench.answer(request(6, 16, 1)).bytes(), QByteArray::fromHex("01060010000149cf"));
        for (int reg = 16; reg <= 25; ++reg) {
            QCOMPARE(bench.model.ram(reg), quint16(0));
            QCOMPARE(bench.model.eeprom(reg), quint16(0));
        }
    }

    // Each row is rejected with a five-byte exception reply: function 4 is not handled, read
    // counts outside 1 to 200 are refused, and 1023 is the last register a read or write may
    // reach.
    void exceptionReplies_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("unknown function") << request(4, 0, 1) << QByteArray::fromHex("01840182c0");
        QTest::newRow("read of 0 registers") << request(3, 0, 0) << QByteArray::fromHex("0183030131");
        QTest::newRow("read of 201 registers") << request(3, 0, 201) << QByteArray::fromHex("0183030131");
        QTest::newRow("read past the last register") << request(3, 1023, 2) << QByteArray::fromHex("018302c0f1");
        QTest::newRow("write past the last register") << request(6, 1024, 1) << QByteArray::fromHex("018602c3a1");
    }
    void exceptionReplies()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        Bench bench;
        QCOMPARE(bench.answer(request).bytes(), reply);
    }

    void ignoresWhatIsNotItsRequest()
    {
        Bench bench;
        QVERIFY(bench.send(request(3, 0, 1, 2)).isEmpty()); // another drive's
        QByteArray damaged = request(6, 0, 77);
        // Byte 5 is the value's low byte; changing it after sealing breaks the CRC, so the write
        // is neither answered nor carried out.
        damaged[5] = char(78);
        QVERIFY(bench.send(damaged).isEmpty());
        QCOMPARE(bench.model.ram(0), quint16(1000));
        QCOMPARE(bench.slave.requestsAnswered(), 0);
    }

    // Each row leaves bytes that form no answerable request; every one must be counted as
    // discarded and the read sent next still answered.
    void resynchronises_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<int>("silenceMs");
        QTest::newRow("garbage bytes") << QByteArray::fromHex("00ff1303") << 1;
        QTest::newRow("a damaged request") << QByteArray::fromHex("0106000000ff0000") << 1;
        // Five of the eight bytes, then 40 ms of silence on top of the 1 ms gaps.
        QTest::newRow("half a request, then silence") << request(3, 0, 1).first(5) << 40;
    }
    void resynchronises()
    {
        QFETCH(QByteArray, before);
        QFETCH(int, silenceMs);
        Bench bench;
        QVERIFY(bench.send(before).isEmpty());
        bench.nowUs += silenceMs * 1000;
        const auto plans = bench.send(request(3, 0, 1));
        QCOMPARE(plans.size(), 1);
        QCOMPARE(plans.first().bytes(), QByteArray::fromHex("01030203e8b8fa"));
        QCOMPARE(bench.slave.bytesDiscarded(), int(before.size()));
    }

    void framesByLengthNotSilence()
    {
        // Gaps far longer than 3.5 characters between the bytes of one request.
        Bench bench;
        // 15 ms between bytes still gives one reply: the frame ends at its expected length.
        QCOMPARE(bench.send(request(3, 0, 1), 15).size(), 1);
        // All bytes of two requests at once.
        QCOMPARE(bench.slave.feed(request(3, 0, 1) + request(3, 1, 1), bench.nowUs).size(), 2);
    }

    void faultsShapeTheReply_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("latencyUs");
        QTest::addColumn<bool>("carriedOut"); // the write of 1234 to register 0 took place

        const QByteArray echo = request(6, 0, 1234);
        QByteArray damaged = echo;
        // Flips the low bit of byte 3 without resealing, so the CRC fails.
        damaged[3] = char(damaged[3] ^ 0x01);
        QByteArray foreign = echo;
        foreign[0] = 2;
        // Resealed after changing the address to 2: a valid CRC on a foreign address.
        foreign = sealed(foreign.first(6));

        QTest::newRow("none") << Fault::pass() << echo << qint64(1500) << true;
        // -1 stands for no chunks at all; the write is still carried out.
        QTest::newRow("drop") << Fault::drop() << QByteArray() << qint64(-1) << true;
        QTest::newRow("delay") << Fault::delay(50) << echo << qint64(51500) << true;
        QTest::newRow("damage") << Fault::damage() << damaged << qint64(1500) << true;
        QTest::newRow("foreign address") << Fault::foreignAddress() << foreign << qint64(1500) << true;
        QTest::newRow("stray byte") << Fault::strayByte(0x55) << echo + '\x55' << qint64(1500) << true;
        QTest::newRow("exception") << Fault::exception(4) << QByteArray::fromHex("01860443a3") << qint64(1500) << false;
    }
    void faultsShapeTheReply()
    {
        QFETCH(Fault, fault);
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, latencyUs);
        QFETCH(bool, carriedOut);
        Bench bench;
        bench.slave.faults().enqueue(fault);
        const ReplyPlan plan = bench.answer(request(6, 0, 1234));
        QCOMPARE(plan.bytes(), bytes);
        QCOMPARE(plan.chunks.isEmpty() ? qint64(-1) : plan.chunks.first().silenceBeforeUs, latencyUs);
        QCOMPARE(bench.model.ram(0), quint16(carriedOut ? 1234 : 1000));
        // None of these faults makes the plan vanish.
        QVERIFY(!plan.vanishes());
        // One reply only: the next is clean.
        QCOMPARE(bench.answer(request(3, 0, 1)).bytes().size(), 7);
    }

    void splitReplyArrivesInChunks()
    {
        Bench bench;
        // Chunks of 3 bytes with 16 ms of silence between, so the 7 bytes come as 3, 3 and 1.
        bench.slave.faults().enqueue(Fault::split(3, 16));
        const ReplyPlan plan = bench.answer(request(3, 0, 1));
        QCOMPARE(plan.bytes(), QByteArray::fromHex("01030203e8b8fa"));
        QCOMPARE(plan.chunks.size(), 3);
        const auto times = plan.arrivalTimesUs();
        // 3 bytes, 16 ms of silence, 3 bytes, 16 ms, the last byte.
        QCOMPARE(times[2], 1500 + WireTiming::bytesTimeUs(3));
        QCOMPARE(times[3], times[2] + 16000 + 286);
        QCOMPARE(times[6], times[5] + 16000 + 286);
    }

    void vanishesInsteadOfAnswering()
    {
        Bench bench;
        bench.slave.faults().enqueue(Fault::vanish());
        const ReplyPlan plan = bench.answer(request(6, 0, 1234));
        QVERIFY(plan.vanishes());
        QVERIFY(plan.chunks.isEmpty());
        // Unlike a drop, vanishing leaves the write undone.
        QCOMPARE(bench.model.ram(0), quint16(1000));
    }

    void faultQueueAndPersistentMode()
    {
        Bench bench;
        auto &faults = bench.slave.faults();
        faults.enqueue(Fault::pass().times(1));
        faults.enqueue(Fault::drop().times(2));
        // Applies to every third reply counted once the queue is empty: after the three queued
        // ones, replies 4 and 5 pass and 6 is damaged.
        faults.setPersistent(Fault::damage(), 3);
        QStringList seen;
        for (int i = 0; i < 8; ++i) {
            const ReplyPlan plan = bench.answer(request(3, 0, 1));
            seen << (plan.isSilent() ? "drop" : checksumValid(plan.bytes()) ? "ok" : "bad");
        }
        // The queue first, then every third reply damaged.
        QCOMPARE(seen, QStringList({"ok", "drop", "drop", "ok", "ok", "bad", "ok", "ok"}));
        // clear() removes the persistent fault too.
        faults.clear();
        QVERIFY(checksumValid(bench.answer(request(3, 0, 1)).bytes()));
    }

    // A fault bound to one write waits for it: other requests, and writes of
    // the same register with another value, pass it by.
    void faultBoundToAWrite()
    {
        Bench bench;
        bench.slave.faults().enqueue(Fault::drop().times(2).onWrite(9, 1));
        QStringList seen;
        for (const QByteArray &r : {request(6, 28, 1), request(3, 9, 1), request(6, 9, 0), request(6, 9, 1),
                                    request(6, 9, 1), request(6, 9, 1)})
            seen << (bench.answer(r).isSilent() ? "drop" : "ok");
        // The first three requests pass the fault by; two writes of 1 are dropped and the third is
        // answered.
        QCOMPARE(seen, QStringList({"ok", "ok", "ok", "drop", "drop", "ok"}));
        QCOMPARE(bench.model.ram(9), quint16(1)); // a dropped reply's write is carried out
    }
};

// Runs the tests with no GUI application object.
QTEST_GUILESS_MAIN(RtuSlaveTest)
#include "test_rtu_slave.moc"
