#include "LinkFixture.h"
#include "ReplyBytes.h"
#include "SimulatedDriveResponder.h"

#include "link/LinkFiguresText.h"
#include "link/ModbusException.h"
#include "link/RecentFrames.h"
#include "link/ReplyTimeHistogram.h"
#include "link/TraceFile.h"

#include <QBuffer>

using namespace ReplyBytes;

namespace {
// A link in virtual time with the simulated drive's logic behind its port.
struct DriveLinkFixture : LinkFixture {
    SimulatedDriveResponder drive {port, clock};

    TransactionResult read(float reg = 0) { return run(link.readRegisters(1, reg, 1)); }
    LinkFigures figures() const { return link.health().figures(); }
};

// An exchange as the link reports it: `retries` failed attempts (no reply),
// then a clean one, or a give-up when `gaveUp`.
void exchange(LinkHealth &health, int retries, bool gaveUp = false)
{
    for (int attempt = 1; attempt <= retries + 1; ++attempt) {
        AttemptReport report;
        report.attempt = attempt;
        const bool last = attempt == retries + 1;
        report.outcome = last && !gaveUp ? AttemptReport::Outcome::Clean : AttemptReport::Outcome::Short;
        report.bytesAwaited = 7;
        health.attemptEnded(report);
    }
    if (gaveUp)
        health.gaveUp(retries + 1);
}
} // namespace

// The line's running figures and its recent frames, kept by the link itself
// whatever trace is set.
class LinkHealthTest : public QObject {
    Q_OBJECT
private slots:
    void faultsOfTheDriveAreCountedByKind()
    {
        DriveLinkFixture f;
        // A trace file takes the trace slot; the figures are kept all the same.
        auto *buffer = new QBuffer;
        buffer->open(QIODevice::WriteOnly);
        TraceFile trace(std::unique_ptr<QIODevice>(buffer), f.clock);
        f.link.setTrace(&trace);

        // Each fault bends the first attempt of one read; the retry is clean.
        const QList<Fault> faults {Fault::drop(),        Fault::damage(),     Fault::foreignAddress(2),
                                   Fault::strayByte(0x55), Fault::exception(2), Fault::delay(10)};
        for (const Fault &fault : faults) {
            f.drive.slave().faults().enqueue(fault);
            QVERIFY(f.read().ok);
        }
        f.drive.slave().faults().enqueue(Fault::drop().times(4));
        QVERIFY(!f.read().ok);

        const LinkFigures figures = f.figures();
        QCOMPARE(figures.exchanges, 7);
        QCOMPARE(figures.attempts, 16);
        QCOMPARE(figures.retries, 9);
        QCOMPARE(figures.giveUps, 1);
        QCOMPARE(figures.faultCount(AttemptFault::NoReply), 5);
        QCOMPARE(figures.faultCount(AttemptFault::Damaged), 1);
        QCOMPARE(figures.faultCount(AttemptFault::WrongAddress), 1);
        QCOMPARE(figures.faultCount(AttemptFault::TooLong), 1);
        QCOMPARE(figures.faultCount(AttemptFault::Exception), 1);
        QCOMPARE(figures.faultCount(AttemptFault::Late), 1);
        QCOMPARE(figures.faultCount(AttemptFault::Incomplete), 0);
        QCOMPARE(figures.exceptions.size(), size_t(1));
        QCOMPARE(figures.exceptions.at(2), 1);
        QVERIFY(LinkFiguresText::lines(figures).contains(
            QStringLiteral("  exception 02 (illegal data address: the drive has no such register): 1")));
        // The trace file wrote one line for each of those attempts.
        QCOMPARE(QString::fromUtf8(buffer->data()).count(QStringLiteral(" attempt ")), 16);

        // Reply times run from the last request byte to the look that found
        // the whole reply: 1 ms after the byte and the 7 ms reply wait for a
        // reply that was there in time (8 replies); the late one (10 ms more
        // latency, 3.5 ms of line time) was found at the pass 14 ms after it.
        QCOMPARE(figures.replyTimes, 9);
        QCOMPARE(figures.medianUs, 8000);
        QCOMPARE(figures.p99Us, 14000);
        QCOMPARE(figures.worstUs, 14000);
    }

    void wrongEchoAndValuesThatFitNoRegister()
    {
        LinkFixture f;
        f.port.responder = [&f](const QByteArray &) { f.port.deliverAt(f.clock.nowMs() + 2, writeEcho(0, 6)); };
        TransactionSpec write;
        write.function = 6;
        write.quantity = 5;
        write.attempts = 2;
        QVERIFY(!f.run(f.link.transact(write)).ok);
        write.quantity = 70000; // fits no register: refused before the line
        QVERIFY(!f.run(f.link.transact(write)).ok);

        const LinkFigures figures = f.link.health().figures();
        QCOMPARE(figures.faultCount(AttemptFault::WrongEcho), 2);
        QCOMPARE(figures.exchanges, 1);
        QCOMPARE(figures.attempts, 2);
        QCOMPARE(figures.giveUps, 1);
        QCOMPARE(figures.notSent, 1);
    }

    void reopeningThePortStartsAfresh()
    {
        DriveLinkFixture f;
        f.port.setDevice(QStringLiteral("/dev/ttyUSB0"));
        f.drive.slave().faults().enqueue(Fault::drop());
        QVERIFY(f.read().ok);
        QCOMPARE(f.figures().retries, 1);

        f.port.close();
        QVERIFY(!f.figures().portOpen);
        QCOMPARE(f.figures().retries, 1); // the last session's figures stay until the next opening
        f.port.open(LineSettings {});
        const LinkFigures figures = f.figures();
        QVERIFY(figures.portOpen);
        QCOMPARE(figures.device, QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(figures.exchanges, 0);
        QCOMPARE(figures.retries, 0);
        QCOMPARE(figures.replyTimes, 0);
        // The frames of the earlier session are kept, with the port's events.
        const QList<RecentFrames::Event> events = f.link.health().recentFrames().events();
        QCOMPARE(events[1].kind, RecentFrames::Kind::Request);
        QCOMPARE(QString::fromUtf8(events[events.size() - 2].bytes), QStringLiteral("/dev/ttyUSB0 closed"));
        QCOMPARE(QString::fromUtf8(events.last().bytes), QStringLiteral("/dev/ttyUSB0 opened at 38400 8N2"));
    }

    void retriesOverTheLastHundredExchanges_data()
    {
        QTest::addColumn<QList<int>>("retries"); // of each exchange, oldest first
        QTest::addColumn<bool>("high");
        QTest::addColumn<int>("recentRetries");

        QList<int> oneIn100(100, 0);
        oneIn100[50] = 1;
        QList<int> twoIn100 = oneIn100;
        twoIn100[70] = 1;
        QList<int> slidOut {2};
        slidOut += QList<int>(100, 0);
        QTest::newRow("1 retry in 100 is 1 %, not above") << oneIn100 << false << 1;
        QTest::newRow("2 retries in 100") << twoIn100 << true << 2;
        QTest::newRow("2 retries, then 100 clean exchanges") << slidOut << false << 0;
        QTest::newRow("1 retry in the first 10 exchanges: too few to judge") << QList<int> {0, 0, 0, 1, 0, 0, 0, 0, 0, 0} << false << 1;
        QList<int> oneIn19(19, 0);
        oneIn19[0] = 1;
        QList<int> oneIn20 = oneIn19;
        oneIn20.append(0);
        QTest::newRow("1 retry in 19 exchanges") << oneIn19 << false << 1;
        QTest::newRow("1 retry in 20 exchanges is 5 %") << oneIn20 << true << 1;
        QTest::newRow("none") << QList<int>(150, 0) << false << 0;
    }
    void retriesOverTheLastHundredExchanges()
    {
        QFETCH(QList<int>, retries);
        QFETCH(bool, high);
        QFETCH(int, recentRetries);
        VirtualClock clock;
        LinkHealth health(clock);
        for (int n : retries)
            exchange(health, n);
        const LinkFigures figures = health.figures();
        QCOMPARE(figures.retriesHigh(), high);
        QCOMPARE(figures.recentRetries, recentRetries);
        QCOMPARE(figures.recentExchanges, qMin(int(retries.size()), 100));
    }

    void giveUpsCountTheirRetriesToo()
    {
        VirtualClock clock;
        LinkHealth health(clock);
        for (int i = 0; i < 99; ++i)
            exchange(health, 0);
        exchange(health, 3, true);
        const LinkFigures figures = health.figures();
        QCOMPARE(figures.giveUps, 1);
        QCOMPARE(figures.recentRetries, 3);
        QVERIFY(figures.retriesHigh());
        QVERIFY(LinkFiguresText::lines(figures).contains(
            QStringLiteral("Retries passed 1 % of the last 100 exchanges (3.0 %): check the cable, the adapter and its latency.")));
    }

    void replyTimePercentiles_data()
    {
        QTest::addColumn<QList<qint64>>("samplesUs");
        QTest::addColumn<qint64>("medianUs");
        QTest::addColumn<qint64>("p99Us");
        QTest::addColumn<qint64>("worstUs");

        QList<qint64> hundred;
        for (int i = 1; i <= 100; ++i)
            hundred << i * 1000;
        QTest::newRow("none") << QList<qint64> {} << qint64(-1) << qint64(-1) << qint64(-1);
        QTest::newRow("one") << QList<qint64> {8000} << qint64(8000) << qint64(8000) << qint64(8000);
        QTest::newRow("1 to 100 ms") << hundred << qint64(50000) << qint64(99000) << qint64(100000);
        // Off the 0.1 ms grid: up to the next tenth, never past the worst.
        QTest::newRow("off the grid") << QList<qint64> {8012, 8013, 8130} << qint64(8100) << qint64(8130) << qint64(8130);
        // Past 100 ms, whole milliseconds; past 3 s, the worst itself.
        QTest::newRow("slow") << QList<qint64> {120400, 120400, 5000000} << qint64(121000) << qint64(5000000) << qint64(5000000);
    }
    void replyTimePercentiles()
    {
        QFETCH(QList<qint64>, samplesUs);
        QFETCH(qint64, medianUs);
        QFETCH(qint64, p99Us);
        QFETCH(qint64, worstUs);
        ReplyTimeHistogram histogram;
        for (qint64 us : samplesUs)
            histogram.add(us);
        QCOMPARE(histogram.percentileUs(0.5), medianUs);
        QCOMPARE(histogram.percentileUs(0.99), p99Us);
        QCOMPARE(histogram.worstUs(), worstUs);
    }

    void exceptionReplies_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("code");
        const QByteArray refusal = withCrc(QByteArray::fromHex("018302"));
        QByteArray damaged = refusal;
        damaged[4] = char(damaged[4] ^ 0x01);
        QTest::newRow("illegal data address") << refusal << 2;
        QTest::newRow("device failure") << withCrc(QByteArray::fromHex("018304")) << 4;
        QTest::newRow("checksum wrong") << damaged << 0;
        QTest::newRow("another drive") << withCrc(QByteArray::fromHex("028302")) << 0;
        QTest::newRow("another function") << withCrc(QByteArray::fromHex("018602")) << 0;
        QTest::newRow("part of a reply") << refusal.left(4) << 0;
        QTest::newRow("nothing") << QByteArray() << 0;
    }
    void exceptionReplies()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, code);
        QCOMPARE(int(ModbusException::codeOf(bytes, 1, 3)), code);
    }

    void recentFramesStayWithinTheirMemory()
    {
        RecentFrames frames;
        const qint64 made = frames.memoryBytes();
        QVERIFY2(made < 512 * 1024, qPrintable(QString::number(made)));
        const QByteArray request = QByteArray::fromHex("010300000001840a");
        // 10,000 one-register exchanges: request, reply, outcome.
        for (int i = 0; i < 10000; ++i) {
            frames.addFrame(i * 20, RecentFrames::Kind::Request, request);
            frames.addFrame(i * 20 + 8, RecentFrames::Kind::Reply, readReply({quint16(i)}));
            AttemptReport report;
            report.replyUs = 8000;
            frames.addAttempt(i * 20 + 9, report);
        }
        QCOMPARE(frames.memoryBytes(), made);
        QCOMPARE(frames.size(), RecentFrames::defaultCapacity);
        QCOMPARE(frames.dropped(), 30000 - RecentFrames::defaultCapacity);
        QList<RecentFrames::Event> events = frames.events();
        QCOMPARE(events.last().report.replyUs, 8000);
        QCOMPARE(events[events.size() - 2].bytes, readReply({quint16(9999)}));
        QCOMPARE(events.first().atUs, (30000 - RecentFrames::defaultCapacity) / 3 * 20 + 9); // an outcome leads

        // Large replies fill the byte ring first: fewer events, each intact.
        QByteArray large(405, '\0');
        for (int i = 0; i < 2000; ++i) {
            large[3] = char(i & 0xFF);
            large[4] = char(i >> 8);
            frames.addFrame(i, RecentFrames::Kind::Reply, large);
        }
        events = frames.events();
        QCOMPARE(frames.memoryBytes(), made);
        QCOMPARE(int(events.size()), RecentFrames::defaultByteCapacity / 405);
        for (int i = 0; i < events.size(); ++i)
            QCOMPARE(quint8(events[i].bytes[3]) | quint8(events[i].bytes[4]) << 8, (2000 - int(events.size()) + i) & 0xFFFF);

        // Noise longer than any reply keeps its beginning and says how long it was.
        frames.addFrame(0, RecentFrames::Kind::LeftInPort, QByteArray(5000, 'x'));
        QCOMPARE(frames.events().last().bytes, QByteArray(RecentFrames::longestKept, 'x'));
        QCOMPARE(frames.events().last().fullLength, 5000);
    }
};

QTEST_GUILESS_MAIN(LinkHealthTest)
#include "test_link_health.moc"
