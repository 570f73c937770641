#include "LinkFixture.h"
#include "ReplyBytes.h"
#include "SimulatedDriveResponder.h"

#include "link/LatencyHistogram.h"
#include "link/LinkFiguresJson.h"
#include "link/LinkFiguresText.h"
#include "link/ModbusException.h"
#include "link/RecentFrames.h"
#include "link/ReplyTimeHistogram.h"
#include "link/TraceFile.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>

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
// A clean reply of one kind as the link reports it, with the drive's times.
void reply(LinkHealth &health, ExchangeKind kind, qint64 turnaroundUs, qint64 completeUs)
{
    AttemptReport report;
    report.kind = kind;
    report.turnaroundUs = turnaroundUs;
    report.completeUs = completeUs;
    report.replyUs = completeUs + 4000;
    health.attemptEnded(report);
}

const KindLatency *latencyOf(const LinkFigures &figures, ExchangeKind kind)
{
    for (const KindLatency &latency : figures.latency) {
        if (latency.kind == kind)
            return &latency;
    }
    return nullptr;
}

// (milliseconds after the last request byte was written, bytes delivered then)
using Deliveries = QList<QPair<int, int>>;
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
        QCOMPARE(figures.lookTimes, 9);
        QCOMPARE(figures.lookMedianUs, 8000);
        QCOMPARE(figures.lookP99Us, 14000);
        QCOMPARE(figures.lookWorstUs, 14000);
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
        QCOMPARE(figures.lookTimes, 0);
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

    // The drive's latency comes from the times its reply's bytes arrived, not
    // from the link's looks. A byte takes 11 bits / 38400 bit/s = 286.458 us on
    // the wire: the turnaround is the first byte's arrival after the last
    // request byte was written, less that byte's time and the time each byte
    // that came with it took, less the request byte's own time.
    void latencyFromArrivalTimes_data()
    {
        QTest::addColumn<int>("function");
        QTest::addColumn<float>("quantity");
        QTest::addColumn<bool>("stepTest");
        QTest::addColumn<int>("fixedBeforeReceiveMs");
        QTest::addColumn<Deliveries>("deliveries");
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("turnaroundUs");
        QTest::addColumn<qint64>("completeUs");

        const int one = int(ExchangeKind::OneRegister);
        // 2000 - 2 x 286.458
        QTest::newRow("1 register, byte by byte") << 3 << 1.0f << false << 0 << Deliveries {{2, 1}, {3, 3}, {4, 3}} << one
                                                  << qint64(1427) << qint64(4000);
        // All 7 bytes seen at once at 4 ms: the first started 7 byte times earlier.
        QTest::newRow("1 register in one chunk") << 3 << 1.0f << false << 0 << Deliveries {{4, 7}} << one << qint64(1708) << qint64(4000);
        // 3 bytes at once at 3 ms: 3000 - 4 x 286.458
        QTest::newRow("1 register, a chunk of 3 first") << 3 << 1.0f << false << 0 << Deliveries {{3, 3}, {4, 4}} << one
                                                        << qint64(1854) << qint64(4000);
        // Complete only after the first look (8 ms): a slow drive shows as slow.
        QTest::newRow("1 register, late") << 3 << 1.0f << false << 0 << Deliveries {{7, 1}, {10, 6}} << one << qint64(6427)
                                          << qint64(10000);
        QTest::newRow("10 registers") << 3 << 10.0f << false << 0 << Deliveries {{3, 1}, {10, 24}} << int(ExchangeKind::TenRegisters)
                                      << qint64(2427) << qint64(10000);
        QTest::newRow("200 registers") << 3 << 200.0f << false << 0 << Deliveries {{2, 1}, {60, 200}, {118, 204}}
                                       << int(ExchangeKind::Capture) << qint64(1427) << qint64(118000);
        QTest::newRow("write") << 6 << 5.0f << false << 0 << Deliveries {{2, 1}, {4, 7}} << int(ExchangeKind::Write) << qint64(1427)
                               << qint64(4000);
        // The drive runs the test before it answers Start's write.
        QTest::newRow("step test") << 6 << 1.0f << true << 0 << Deliveries {{300, 1}, {303, 7}} << int(ExchangeKind::StepTest)
                                   << qint64(299427) << qint64(303000);
        // 300000 - 9 x 286.458: the EEPROM save answers after its own work.
        QTest::newRow("EEPROM save") << 6 << 1.0f << false << 1000 << Deliveries {{300, 8}} << int(ExchangeKind::DriveWork)
                                     << qint64(297422) << qint64(300000);
    }
    void latencyFromArrivalTimes()
    {
        QFETCH(int, function);
        QFETCH(float, quantity);
        QFETCH(bool, stepTest);
        QFETCH(int, fixedBeforeReceiveMs);
        QFETCH(Deliveries, deliveries);
        QFETCH(int, kind);
        QFETCH(qint64, turnaroundUs);
        QFETCH(qint64, completeUs);

        LinkFixture f;
        f.port.responder = [&](const QByteArray &request) {
            QByteArray bytes;
            if (function == 6)
                bytes = request;
            else
                bytes = readReplyOf(QList<quint16>(int(quantity), 7), int(quantity) == 200 ? 144 : 2 * int(quantity));
            int from = 0;
            for (const auto &[atMs, count] : deliveries) {
                f.port.deliverAt(f.clock.nowMs() + atMs, bytes.mid(from, count));
                from += count;
            }
        };
        TransactionSpec request = DriveLink::sharedRequest(1, quint8(function), 4, quantity);
        request.attempts = 1;
        if (stepTest)
            request.wait = ReplyWait::longStep();
        request.fixedBeforeReceiveMs = fixedBeforeReceiveMs;
        // A reply complete only after the first look fails its attempt, as documented.
        QCOMPARE(f.run(f.link.transact(request)).ok, !QByteArray(QTest::currentDataTag()).contains("late"));

        const LinkFigures figures = f.link.health().figures();
        QCOMPARE(int(figures.latency.size()), 1);
        const KindLatency &latency = figures.latency.front();
        QCOMPARE(int(latency.kind), kind);
        QCOMPARE(latency.turnaround.count, 1);
        QCOMPARE(latency.turnaround.worstUs, turnaroundUs);
        QCOMPARE(latency.recentTurnaround.medianUs, turnaroundUs);
        QCOMPARE(latency.complete.worstUs, completeUs);
        QCOMPARE(latency.recentComplete.medianUs, completeUs);
        // The recent frames carry it too.
        qint64 framesTurnaroundUs = -1;
        for (const RecentFrames::Event &event : f.link.health().recentFrames().events()) {
            if (event.kind == RecentFrames::Kind::Attempt)
                framesTurnaroundUs = event.report.turnaroundUs;
        }
        QCOMPARE(framesTurnaroundUs, turnaroundUs);
    }

    void repliesThatFailTheirChecksGiveNoLatency()
    {
        LinkFixture f;
        f.port.responder = [&f](const QByteArray &) {
            QByteArray damaged = readReply({7});
            damaged[3] = char(damaged[3] ^ 0x10);
            f.port.deliverAt(f.clock.nowMs() + 4, damaged);
        };
        TransactionSpec request = DriveLink::sharedRequest(1, 3, 0, 1);
        request.attempts = 1;
        QVERIFY(!f.run(f.link.transact(request)).ok);
        QVERIFY(f.link.health().figures().latency.empty());
        QCOMPARE(f.link.health().figures().lookTimes, 1);
    }

    // 1,000 reads, 12 captures and 12 step tests: each kind keeps its own
    // spread; the last 100 replies of a kind forget a slow spell before them.
    void kindsAndTheRecentWindowStayApart()
    {
        VirtualClock clock;
        LinkHealth health(clock);
        for (int i = 0; i < 50; ++i)
            reply(health, ExchangeKind::OneRegister, 5000, 7500);
        for (int i = 0; i < 950; ++i)
            reply(health, ExchangeKind::OneRegister, 1500 + i % 3, 3800);
        for (int i = 0; i < 12; ++i) {
            reply(health, ExchangeKind::Capture, 1500, 117500);
            reply(health, ExchangeKind::StepTest, 400000, 402300);
        }
        const LinkFigures figures = health.figures();
        QCOMPARE(int(figures.latency.size()), 3);
        const KindLatency *one = latencyOf(figures, ExchangeKind::OneRegister);
        QVERIFY(one);
        QCOMPARE(one->turnaround.count, 1000);
        QCOMPARE(one->turnaround.medianUs, 1503);   // the edge of the 8 us bin 1496 to 1503
        QCOMPARE(one->turnaround.p99Us, 5000);      // 50 slow of 1,000
        QCOMPARE(one->turnaround.worstUs, 5000);
        QCOMPARE(one->recentTurnaround.count, 100);
        QCOMPARE(one->recentTurnaround.medianUs, 1501);
        QCOMPARE(one->recentTurnaround.p99Us, 1502);
        QCOMPARE(one->recentComplete.p99Us, 3800);
        const KindLatency *capture = latencyOf(figures, ExchangeKind::Capture);
        QVERIFY(capture);
        QCOMPARE(capture->complete.count, 12);
        QVERIFY(capture->complete.medianUs >= 117500 && capture->complete.medianUs <= 117500 + 117500 / 128);
        QCOMPARE(latencyOf(figures, ExchangeKind::StepTest)->turnaround.worstUs, 400000);

        const QStringList lines = LinkFiguresText::lines(figures);
        QVERIFY2(lines.contains(QStringLiteral("  1 register since the port opened (1000 replies): turnaround median 1.50 ms, "
                                               "99 % 5.00 ms, worst 5.00 ms; complete median 3.81 ms, 99 % 7.50 ms, worst 7.50 ms")),
                 qPrintable(lines.join(QLatin1Char('\n'))));
        QVERIFY(lines.contains(QStringLiteral("  1 register, last 100 replies: turnaround median 1.50 ms, 99 % 1.50 ms; "
                                              "complete median 3.80 ms, 99 % 3.80 ms")));
        const QStringList summary = LinkFiguresText::summary(figures);
        QVERIFY2(summary.contains(QStringLiteral("1 register: turnaround 1.50 ms")), qPrintable(summary.join(QLatin1Char('\n'))));
        QVERIFY(summary.contains(QStringLiteral("reply 3.80 ms, 99 % 3.80 ms")));

        const QJsonObject json = QJsonDocument::fromJson(LinkFiguresJson::format(figures)).object();
        const QJsonObject step = json.value(QStringLiteral("latency")).toObject().value(QStringLiteral("stepTest")).toObject();
        QCOMPARE(step.value(QStringLiteral("replies")).toInt(), 12);
        QCOMPARE(step.value(QStringLiteral("turnaroundUs")).toObject().value(QStringLiteral("worstUs")).toInt(), 400000);
        const QJsonObject recent = json.value(QStringLiteral("latency")).toObject().value(QStringLiteral("oneRegister")).toObject()
                                       .value(QStringLiteral("last100")).toObject();
        QCOMPARE(recent.value(QStringLiteral("turnaroundUs")).toObject().value(QStringLiteral("p99Us")).toInt(), 1502);

        health.restart();
        QVERIFY(health.figures().latency.empty());
    }

    void latencyHistogramKeepsAFractionOfAByteTime_data()
    {
        QTest::addColumn<qint64>("us");
        for (qint64 us : std::initializer_list<qint64> {0, 1, 255, 256, 257, 511, 512, 1427, 2000, 9999, 117500, 502000, 3600000000LL})
            QTest::newRow(qPrintable(QString::number(us))) << us;
    }
    void latencyHistogramKeepsAFractionOfAByteTime()
    {
        QFETCH(qint64, us);
        LatencyHistogram histogram;
        histogram.add(us);
        histogram.add(us + 1000000000000LL); // a worst far off, so the bin's edge shows
        const qint64 median = histogram.percentileUs(0.5);
        QVERIFY2(median >= us && median <= us + qMax<qint64>(us / 128, 0), qPrintable(QString::number(median)));
        if (us < 10000)
            QVERIFY(median - us < 80); // under a third of 286 us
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
