// Soak: the drive link on the real serial port against the simulated drive on
// a pseudo-terminal (in this process), thousands of exchanges mixing reads of
// 1, 10 and 200 registers with writes, 1 % of the drive's replies bent by a
// random fault of every kind the simulated drive injects.
//
// Checked for every exchange:
// - each attempt ends as its fault says: a faulted reply fails its attempt and
//   costs one retry; a clean reply succeeds (a clean reply that came too late
//   for the look is counted as a timing miss of the loaded machine, not as a
//   fault of the link);
// - the exchange gives up only after four failed attempts, and succeeds at the
//   first attempt that succeeds;
// - a successful read carries exactly the values of the registers it asked
//   for (every register holds a value of its own), a successful write is
//   echoed with its own register and value, and the drive holds that value.
// Resident memory is printed after the first 1,000 exchanges and at the end,
// with the memory of the link's recent frames (the ring kept for support
// bundles) and the link's own figures since the port last opened.
// Exits 1 when an accounting check fails, memory grows by more than 4 MiB
// from exchange 1,000 to the end, or the recent frames take more than their
// bound; never on time.
//
// Usage: bench_soak [--exchanges N] [--seed S]
// A vanishing port (the pseudo-terminal closed) ends its exchange in a give-up;
// the drive is then started again on a new terminal and the port reopened.
#include "LineRecord.h"
#include "SimulatedDrive.h"
#include "link/DriveLink.h"
#include "link/LinkHealth.h"
#include "link/LinkFiguresText.h"
#include "link/QtSerialPort.h"
#include "link/ReplyLatency.h"
#include "link/StatusText.h"
#include "link/SteadyClock.h"

#include "BenchFigures.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QTimer>

#include <array>
#include <cstdio>
#include <random>

namespace {
constexpr int attemptsPerExchange = 4;     // readRegisters / writeRegister
constexpr double faultShare = 0.01;        // of the drive's replies
constexpr int memoryMarkExchange = 1000;
constexpr qint64 memoryGrowthLimitKiB = 4 * 1024;
constexpr qint64 recentFramesLimitBytes = 512 * 1024;

// Registers 300-899 hold fixed values, distinct per register, and are only
// read; registers 900-999 are only written, each write with a value of its own.
constexpr int readFirst = 300;
constexpr int readEnd = 900;
constexpr int writeFirst = 900;
constexpr int writeEnd = 1000;

quint16 fixedValue(int reg)
{
    // An odd multiplier makes this one-to-one on 16 bits.
    return quint16(reg * 40503 + 12345);
}

// A fault late enough to miss the first look at the reply yet complete
// within the waiting passes: the attempt fails as "late", and no byte of it
// is left to arrive during the next attempt.
constexpr int lateMs = 10;

enum class Kind { None, Drop, Delay, Damage, ForeignAddress, StrayByte, Split, Exception, Vanish, Count };
constexpr std::array<const char *, int(Kind::Count)> kindNames{
    "none", "drop", "delay", "damage", "foreign address", "stray byte", "split", "exception", "vanish"};

struct Request {
    quint8 function = 3;
    int reg = 0;
    int quantity = 1; // count of a read, value of a write
};

int replyLength(const Request &r)
{
    return r.function == 6 ? 8 : 2 * r.quantity + 5;
}

Fault faultOf(Kind kind, const Request &r, std::mt19937_64 &random)
{
    const int length = replyLength(r);
    switch (kind) {
    case Kind::Drop: return Fault::drop();
    case Kind::Delay: return Fault::delay(lateMs);
    case Kind::Damage: return Fault::damage(int(random() % quint64(length)));
    case Kind::ForeignAddress: return Fault::foreignAddress(2 + int(random() % 246));
    case Kind::StrayByte: return Fault::strayByte(int(random() % 256));
    case Kind::Split: return Fault::split((length + 1) / 2, lateMs);
    case Kind::Exception: return Fault::exception(1 + int(random() % 4));
    case Kind::Vanish: return Fault::vanish();
    default: return Fault::pass();
    }
}

class CountingMessages final : public Messages {
public:
    QCoro::Task<> show(QString text, QString, MessageIcon) override
    {
        if (text == QStringLiteral("Fail in  reveiving monitor datas \uFF01"))
            ++receiveFaults;
        else if (text == QStringLiteral("Please check connection and restart\uFF01"))
            ++giveUps;
        else
            ++others;
        co_return;
    }
    qint64 receiveFaults = 0;
    qint64 giveUps = 0;
    qint64 others = 0;
};

struct Tally {
    qint64 exchanges = 0;
    qint64 attempts = 0;
    qint64 retries = 0;
    qint64 giveUps = 0;
    qint64 timingMisses = 0;
    qint64 giveUpsFromLoad = 0; // every attempt a timing miss
    qint64 faultsOutrun = 0;    // a late or split reply already whole at a first look the load delayed
    qint64 reopenings = 0;
    qint64 failures = 0; // accounting checks that failed
    std::array<qint64, int(Kind::Count)> faults {};
};

// The recent frames as they hold them, read back: entries and the bytes of
// their frames and notes.
struct RingMeasure {
    int entries = 0;
    qint64 bytes = 0;
};

RingMeasure measureRing(const RecentFrames &frames)
{
    RingMeasure measure;
    for (const RecentFrames::Event &event : frames.events()) {
        ++measure.entries;
        measure.bytes += event.bytes.size();
    }
    return measure;
}

class Soak {
public:
    Soak(qint64 exchanges, quint64 seed) : m_exchanges(exchanges), m_random(seed) {}

    QCoro::Task<int> run()
    {
        for (int reg = readFirst; reg < readEnd; ++reg)
            m_drive.model().setRam(reg, fixedValue(reg));
        if (!startLine())
            co_return 2;
        m_link.setTrace(&m_record);

        qint64 markKiB = -1;
        for (qint64 i = 1; i <= m_exchanges; ++i) {
            co_await exchange(i);
            if (i == memoryMarkExchange) {
                markKiB = residentKiB();
                m_framesMarkBytes = m_link.health().recentFrames().memoryBytes();
                m_framesMark = measureRing(m_link.health().recentFrames());
            }
            if (i % 1000 == 0)
                std::printf("%lld exchanges, %lld failed checks\n", i, m_tally.failures);
            std::fflush(stdout);
        }
        const qint64 endKiB = residentKiB();
        co_return report(markKiB, endKiB);
    }

private:
    bool startLine()
    {
        if (!m_drive.start()) {
            std::fprintf(stderr, "cannot start the simulated drive: %s\n", qUtf8Printable(m_drive.errorText()));
            return false;
        }
        m_drive.setRecording(true);
        m_port.setDevice(m_drive.portPath());
        if (!m_port.open(LineSettings{})) {
            std::fprintf(stderr, "cannot open %s: %s\n", qUtf8Printable(m_drive.portPath()),
                         qUtf8Printable(m_port.errorText()));
            return false;
        }
        m_link.state().baudKilo = 38;
        return true;
    }

    Request nextRequest()
    {
        Request r;
        const int pick = int(m_random() % 100);
        if (pick < 37) {
            r.function = 6;
            r.reg = writeFirst + int(m_random() % (writeEnd - writeFirst));
            r.quantity = int(m_nextValue++ & 0xFFFF);
        } else {
            r.quantity = pick < 72 ? 1 : pick < 97 ? 10 : 200;
            r.reg = readFirst + int(m_random() % quint64(readEnd - readFirst - r.quantity + 1));
        }
        return r;
    }

    void fail(qint64 index, const Request &r, const char *what)
    {
        ++m_tally.failures;
        std::fprintf(stderr, "exchange %lld (function %d, register %d, %d): %s\n", index, r.function, r.reg,
                     r.quantity, what);
    }

    QCoro::Task<> exchange(qint64 index)
    {
        const Request r = nextRequest();
        // One fault (or none) per attempt, queued in the drive: each attempt's
        // request is answered once, in order.
        std::array<Kind, attemptsPerExchange> plan {};
        auto &faults = m_drive.slave().faults();
        faults.clear();
        for (Kind &kind : plan) {
            kind = Kind::None;
            if (std::uniform_real_distribution<double>(0, 1)(m_random) < faultShare)
                kind = Kind(1 + int(m_random() % (int(Kind::Count) - 1)));
            faults.enqueue(faultOf(kind, r, m_random));
        }
        // Each exchange is judged on its own records.
        m_record.clear();
        m_drive.clearRecords();
        const qint64 receiveBefore = m_messages.receiveFaults;
        const qint64 giveUpsBefore = m_messages.giveUps;

        // Not `cond ? co_await a : co_await b`: GCC 12 destroys the result of such an expression twice.
        auto task = r.function == 6 ? m_link.writeRegister(1, r.reg, r.quantity)
                                    : m_link.readRegisters(1, r.reg, r.quantity);
        const TransactionResult result = co_await std::move(task);
        ++m_tally.exchanges;
        m_tally.attempts += result.attempts;
        m_tally.retries += result.attempts - 1;
        if (!result.ok)
            ++m_tally.giveUps;

        check(index, r, plan, result, receiveBefore, giveUpsBefore);
        // The link's figures restart with every reopening; these span the soak.
        for (const LineRecord::Attempt &attempt : m_record.attempts()) {
            const bool answered = attempt.report
                && (attempt.report->outcome == AttemptReport::Outcome::Clean || attempt.report->outcome == AttemptReport::Outcome::Late);
            if (answered && attempt.report->turnaroundUs >= 0)
                m_latency.add(attempt.report->kind, attempt.report->turnaroundUs, attempt.report->completeUs);
        }

        if (!m_port.isOpen() || !m_drive.isRunning()) {
            ++m_tally.reopenings;
            bool vanishSent = false;
            for (int a = 0; a < result.attempts; ++a)
                vanishSent = vanishSent || plan[a] == Kind::Vanish;
            if (!vanishSent)
                fail(index, r, qPrintable(QStringLiteral("the port closed by itself: ") + m_port.errorText()));
            m_port.close();
            if (!startLine())
                fail(index, r, "the line could not be brought up again");
        }
    }

    void check(qint64 index, const Request &r, const std::array<Kind, attemptsPerExchange> &plan,
               const TransactionResult &result, qint64 receiveBefore, qint64 giveUpsBefore)
    {
        using Outcome = AttemptReport::Outcome;
        const QList<LineRecord::Attempt> &attempts = m_record.attempts();
        if (result.attempts < 1 || result.attempts > attemptsPerExchange || attempts.size() != result.attempts) {
            fail(index, r, "attempts out of bounds");
            return;
        }
        // An attempt succeeds only with the whole reply there at its first look.
        const QStringList broken = m_record.brokenRules(m_drive.records());
        for (const QString &rule : broken)
            fail(index, r, qPrintable(rule));
        bool vanished = false;
        int vanishedAt = -1; // the attempt whose port vanished
        bool straggler = false; // the last attempt's reply may still be arriving
        int receiveMessages = 0;
        int missed = 0;
        for (int a = 0; a < result.attempts; ++a) {
            const Kind kind = vanished ? Kind::Vanish : plan[a];
            const Outcome outcome = attempts[a].report ? attempts[a].report->outcome : Outcome::NotSent;
            const bool last = a == result.attempts - 1;
            const bool succeeded = outcome == Outcome::Clean;
            if (!vanished)
                ++m_tally.faults[int(kind)];
            if (succeeded != (last && result.ok))
                fail(index, r, "an attempt's outcome and the exchange's disagree");
            if (kind == Kind::None) {
                if (!succeeded) {
                    // Only lateness may fail a clean reply: the machine was too
                    // busy to look in time, or a reply given up on arrived on top.
                    if (outcome == Outcome::Late || outcome == Outcome::Short
                        || (straggler && outcome == Outcome::TooLong)) {
                        ++m_tally.timingMisses;
                        ++missed;
                    } else {
                        fail(index, r, "a clean reply failed its checks");
                    }
                }
            } else if (succeeded) {
                // A late or split reply that a loaded machine's delayed look
                // found whole is a whole reply (the records rule above holds);
                // any other fault must fail its attempt.
                if ((kind == Kind::Delay || kind == Kind::Split) && broken.isEmpty())
                    ++m_tally.faultsOutrun;
                else
                    fail(index, r, (QByteArray("a reply with a fault was accepted: ") + kindNames[int(kind)]).constData());
            }
            if (outcome == Outcome::Damaged || outcome == Outcome::WrongAddress)
                ++receiveMessages;
            if (!vanished && kind == Kind::Vanish)
                vanishedAt = a;
            vanished = vanished || kind == Kind::Vanish;
            straggler = outcome == Outcome::Short && (kind == Kind::None || kind == Kind::Delay || kind == Kind::Split);
        }
        // A vanished port ends its port session and with it the exchange: no
        // attempt goes out on the closed port; any other give-up takes four.
        if (!result.ok && vanishedAt >= 0 && result.attempts != vanishedAt + 1)
            fail(index, r, "went on after its port vanished");
        if (!result.ok && vanishedAt < 0 && result.attempts != attemptsPerExchange)
            fail(index, r, "gave up before four attempts");
        if (missed > 0 && m_tally.timingMisses <= 20)
            std::fprintf(stderr, "exchange %lld: %d clean replies came too late for the look%s\n", index, missed,
                         result.ok ? "" : ", gave up");
        if (!result.ok && missed == result.attempts)
            ++m_tally.giveUpsFromLoad;

        // Messages: one per damaged or foreign reply, one for giving up.
        if (m_messages.receiveFaults - receiveBefore != receiveMessages
            || m_messages.giveUps - giveUpsBefore != (result.ok ? 0 : 1))
            fail(index, r, "messages do not match the attempts");

        if (!result.ok)
            return;
        // The reply must be this exchange's own.
        if (r.function == 6) {
            const QByteArray &echo = result.rxFrame;
            const bool own = echo.size() == 8 && (quint8(echo[2]) << 8 | quint8(echo[3])) == r.reg
                && (quint8(echo[4]) << 8 | quint8(echo[5])) == r.quantity;
            if (!own || m_drive.model().ram(r.reg) != r.quantity)
                fail(index, r, "a write was confirmed with an echo or value not its own");
            return;
        }
        bool own = result.rxFrame.size() == replyLength(r) && result.rxValues.size() == r.quantity;
        for (int i = 0; own && i < r.quantity; ++i)
            own = quint16(qint16(result.rxValues[i])) == fixedValue(r.reg + i);
        if (!own)
            fail(index, r, "a read returned values not of its own registers");
    }

    int report(qint64 markKiB, qint64 endKiB)
    {
        const Tally &t = m_tally;
        std::printf("\nSoak: %lld exchanges, %lld attempts, %lld retries, %lld give-ups, %lld reopenings\n",
                    t.exchanges, t.attempts, t.retries, t.giveUps, t.reopenings);
        std::printf("Attempts by the fault their reply carried:");
        for (int k = 0; k < int(Kind::Count); ++k)
            std::printf(" %s %lld%s", kindNames[k], t.faults[k], k + 1 < int(Kind::Count) ? "," : "\n");
        std::printf("Clean replies missed by a late look (machine load): %lld, exchanges given up for it: %lld\n",
                    t.timingMisses, t.giveUpsFromLoad);
        std::printf("Late or split replies already whole at a late look (machine load): %lld\n", t.faultsOutrun);
        std::printf("Other messages: %lld\n", m_messages.others);
        std::printf("Failed accounting checks: %lld\n", t.failures);
        int status = t.failures > 0 || m_messages.others > 0 ? 1 : 0;

        const RecentFrames &frames = m_link.health().recentFrames();
        std::printf("Recent frames: %d events kept (%lld dropped), %lld KiB after %d exchanges, %lld KiB at the end "
                    "(bound %lld KiB)\n",
                    frames.size(), frames.dropped(), m_framesMarkBytes / 1024, memoryMarkExchange,
                    frames.memoryBytes() / 1024, recentFramesLimitBytes / 1024);
        // What the ring holds, read back event by event: its entries and the
        // bytes of their frames and notes must stay within its two rings.
        const RingMeasure end = measureRing(frames);
        std::printf("Recent frames held: %d entries, %lld bytes after %d exchanges; %d entries, %lld bytes at the end "
                    "(rings of %d entries and %d bytes)\n",
                    m_framesMark.entries, m_framesMark.bytes, memoryMarkExchange, end.entries, end.bytes,
                    frames.capacity(), frames.byteCapacity());
        for (const RingMeasure &measure : {m_framesMark, end}) {
            if (measure.entries > frames.capacity() || measure.bytes > frames.byteCapacity()) {
                std::printf("The recent frames held more than their rings\n");
                status = 1;
            }
        }
        if (end.entries != frames.size() || (m_exchanges > 0 && end.entries == 0)) {
            std::printf("The recent frames lost count of what they hold\n");
            status = 1;
        }
        if (frames.memoryBytes() > recentFramesLimitBytes
            || (m_framesMarkBytes >= 0 && frames.memoryBytes() != m_framesMarkBytes)) {
            std::printf("The recent frames outgrew their bound\n");
            status = 1;
        }
        std::printf("Drive latency over the whole soak (median, 99th percentile, worst):\n");
        for (const KindLatency &kind : m_latency.figures())
            std::printf("  %s (%lld replies): %s; %s\n", qUtf8Printable(ExchangeKinds::name(kind.kind)), kind.turnaround.count,
                        qUtf8Printable(LinkFiguresText::spread(QStringLiteral("turnaround"), kind.turnaround, true)),
                        qUtf8Printable(LinkFiguresText::spread(QStringLiteral("complete"), kind.complete, true)));
        const LinkFigures figures = m_link.health().figures();
        std::printf("Link figures since the port last opened:\n");
        for (const QString &line : LinkFiguresText::lines(figures))
            std::printf("  %s\n", qUtf8Printable(line));

        if (markKiB >= 0 && endKiB >= 0) {
            std::printf("Resident memory: %lld KiB after %d exchanges, %lld KiB at the end, growth %+lld KiB\n",
                        markKiB, memoryMarkExchange, endKiB, endKiB - markKiB);
            if (endKiB - markKiB > memoryGrowthLimitKiB) {
                std::printf("Memory grew by more than %lld KiB\n", memoryGrowthLimitKiB);
                status = 1;
            }
        } else {
            std::printf("Resident memory: %lld KiB at the end\n", endKiB);
        }
        return status;
    }

    // The drive first: its replies fall due in the same event loop.
    SimulatedDrive m_drive;
    SteadyClock m_clock;
    CountingMessages m_messages;
    StatusText m_status;
    QtSerialPort m_port;
    DriveLink m_link{m_port, m_clock, m_messages, m_status};
    LineRecord m_record;
    ReplyLatency m_latency;
    Tally m_tally;
    qint64 m_framesMarkBytes = -1;
    RingMeasure m_framesMark;
    const qint64 m_exchanges;
    std::mt19937_64 m_random;
    quint64 m_nextValue = 1;
};
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    qint64 exchanges = 10000;
    quint64 seed = std::random_device{}();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--exchanges"))
            exchanges = args[i + 1].toLongLong();
        else if (args[i] == QLatin1String("--seed"))
            seed = args[i + 1].toULongLong();
    }
    if (exchanges < 1 || args.size() % 2 == 0) {
        std::fprintf(stderr, "usage: bench_soak [--exchanges N] [--seed S]\n");
        return 2;
    }
    std::printf("Soak of %lld exchanges, seed %llu (repeat with --seed %llu)\n", exchanges,
                static_cast<unsigned long long>(seed), static_cast<unsigned long long>(seed));

    Soak soak(exchanges, seed);
    int status = 0;
    QTimer::singleShot(0, [&] {
        QCoro::connect(soak.run(), &app, [&](int result) {
            status = result;
            QCoreApplication::quit();
        });
    });
    app.exec();
    return status;
}
