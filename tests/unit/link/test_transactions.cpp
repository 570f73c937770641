#include "LinkFixture.h"
#include "ReplyBytes.h"


#include <QMap>

using namespace ReplyBytes;

namespace {
// A drive that answers one-register reads and writes after 2 ms; each reply
// may first be passed through a fault of the test's choosing.
struct TestDrive {
    LinkFixture &f;
    QMap<int, quint16> registers;
    QList<std::function<QByteArray(QByteArray)>> faults; // one per reply, in order; empty = clean

    explicit TestDrive(LinkFixture &fixture) : f(fixture)
    {
        f.port.responder = [this](const QByteArray &request) { answer(request); };
    }

    void answer(const QByteArray &request)
    {
        const int reg = quint8(request[2]) << 8 | quint8(request[3]);
        const quint16 value = quint16(quint8(request[4]) << 8 | quint8(request[5]));
        QByteArray reply;
        if (request[1] == 3) {
            reply = readReply({registers.value(reg)});
        } else {
            registers[reg] = value;
            reply = writeEcho(quint16(reg), value);
        }
        if (!faults.isEmpty())
            reply = faults.takeFirst()(reply);
        if (!reply.isEmpty())
            f.port.deliverAt(f.clock.nowMs() + 2, reply);
    }
};

const auto silent = [](QByteArray) { return QByteArray(); };
} // namespace

// Register transactions: attempts, waits, status texts and the give-up path.
class TransactionsTest : public QObject {
    Q_OBJECT
private slots:
    void cleanReadTakesOneAttempt()
    {
        LinkFixture f;
        TestDrive drive(f);
        drive.registers[0] = 1000;
        const qint64 start = f.clock.nowMs();
        const auto result = f.run(f.link.readRegisters(1, 0, 1));

        QVERIFY(result.ok);
        QCOMPARE(result.attempts, 1);
        QCOMPARE(result.registerWord(), quint16(1000));
        QCOMPARE(f.port.requests.size(), 1);
        QCOMPARE(f.status.text(), QStringLiteral("Communication Over"));
        QVERIFY(!f.link.state().linkIdle);
        QVERIFY(f.messages.shown.isEmpty());
        // eight bytes 1 ms apart, then the reply wait of 7 ms twice
        QVERIFY(f.clock.nowMs() - start >= 8 + 7 + 7);
    }

    void silentDriveGivesUpAfterFourAttempts()
    {
        LinkFixture f;
        TestDrive drive(f);
        drive.faults = {silent, silent, silent, silent};
        const auto result = f.run(f.link.writeRegister(1, 31, 1024));

        QVERIFY(!result.ok);
        QCOMPARE(result.attempts, 4);
        QCOMPARE(f.port.requests.size(), 4);
        QCOMPARE(f.messages.shown.size(), 1);
        QCOMPARE(f.messages.shown[0].text, QStringLiteral("Please check connection and restart\uFF01"));
        QCOMPARE(f.messages.shown[0].title, QStringLiteral("Com Error\uFF01"));
        QVERIFY(f.link.state().linkIdle);
        QCOMPARE(f.status.text(), QStringLiteral("In Communications Equipment\u2026\u2026"));
    }

    void damagedFirstReplyIsRepeated()
    {
        LinkFixture f;
        TestDrive drive(f);
        drive.registers[31] = 1024;
        drive.faults = {[](QByteArray r) { r[4] = char(r[4] ^ 1); return r; }};
        const auto result = f.run(f.link.readRegisters(1, 31, 1));

        QVERIFY(result.ok);
        QCOMPARE(result.attempts, 2);
        QCOMPARE(result.registerWord(), quint16(1024));
        QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("Fail in  reveiving monitor datas \uFF01")});
        QCOMPARE(f.status.text(), QStringLiteral("Communication Over"));
    }

    // A reply complete only after the first look fails the attempt; the request goes again.
    void lateReplyCountsAsFailure()
    {
        LinkFixture f;
        TestDrive drive(f);
        drive.registers[0] = 5;
        drive.faults = {[&f](QByteArray r) {
            f.port.deliverAt(f.clock.nowMs() + 12, r); // after the first look at +10
            return QByteArray();
        }};
        const auto result = f.run(f.link.readRegisters(1, 0, 1));
        QVERIFY(result.ok);
        QCOMPARE(f.port.requests.size(), 2);
        QVERIFY(f.messages.shown.isEmpty());
    }

    // Two handlers at once: the second exchange waits until the first has its reply.
    void exchangesQueueOnTheLine()
    {
        LinkFixture f;
        TestDrive drive(f);
        drive.registers[0] = 1000;
        drive.registers[1] = 200;
        auto first = f.link.readRegisters(1, 0, 1);
        auto second = f.link.writeRegister(1, 1, 300);
        auto third = f.link.readRegisters(1, 1, 1);
        const auto a = f.clock.finish(first);
        const auto b = f.clock.finish(second);
        const auto c = f.clock.finish(third);

        QCOMPARE(a.registerWord(), quint16(1000));
        QVERIFY(b.ok);
        QCOMPARE(c.registerWord(), quint16(300));
        // Whole requests in the order asked, none cut into by another.
        QCOMPARE(f.port.written, QByteArray::fromHex("010300000001840a01060001012cd847010300010001d5ca"));
        // The write goes out only after the read's reply and its waits: 8 ms
        // of request, 7 ms, the 1 ms pass, 7 ms.
        QCOMPARE(f.port.writeTimes[8] - f.port.writeTimes[0], 8 + 7 + 1 + 7);
    }

    // A USB adapter pulled mid-exchange: the transaction ends like a drive that does not answer.
    void portVanishingEndsInGiveUp()
    {
        LinkFixture f;
        TestDrive drive(f);
        drive.faults = {[&f](QByteArray) {
            f.clock.schedule(f.clock.nowMs() + 1, [&f] { f.port.vanish(); });
            return QByteArray();
        }};
        const auto result = f.run(f.link.readRegisters(1, 0, 1));
        QVERIFY(!result.ok);
        QCOMPARE(f.port.requests.size(), 1);
        QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("Please check connection and restart\uFF01")});
        QVERIFY(f.link.state().linkIdle);
    }

    // The port closed mid-frame and opened again: the exchange in flight ends
    // at once (no further attempt, no tail of its frame), and one queued
    // behind it never goes out on the new session.
    void closedPortEndsItsSession()
    {
        LinkFixture f;
        TestDrive drive(f);
        auto first = f.link.readRegisters(1, 0, 1);
        auto second = f.link.writeRegister(1, 1, 300);
        f.clock.advance(3);
        const qsizetype bytesAtClose = f.port.written.size();
        QVERIFY(bytesAtClose > 0 && bytesAtClose < 8);
        f.port.close();
        f.clock.advance(2);
        f.port.open(LineSettings {});
        const auto a = f.clock.finish(first);
        const auto b = f.clock.finish(second);
        QVERIFY(!a.ok && a.portClosed);
        QCOMPARE(a.attempts, 1);
        QVERIFY(!b.ok && b.portClosed);
        QCOMPARE(b.attempts, 0);
        QCOMPARE(f.port.written.size(), bytesAtClose);
        QCOMPARE(f.messages.texts(), QStringList(2, QStringLiteral("Please check connection and restart\uFF01")));

        // A request made in the new session goes out as usual.
        QVERIFY(f.run(f.link.readRegisters(1, 0, 1)).ok);
    }

    void valueOutOfRangeIsNeverSent()
    {
        LinkFixture f;
        TestDrive drive(f);
        const auto result = f.run(f.link.writeRegister(1, 31, 70000));
        QVERIFY(!result.ok);
        QVERIFY(result.rejected);
        QCOMPARE(result.attempts, 1);
        QVERIFY(f.port.written.isEmpty());
        QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("Please check connection and restart\uFF01")});
    }

    // A budget shared by several transactions gives up at the failure that finds it spent.
    void sharedBudget()
    {
        LinkFixture f;
        TestDrive drive(f);
        for (int i = 0; i < 12; ++i)
            drive.faults << silent;
        RetryBudget budget{11};
        TransactionSpec request;
        request.budget = &budget;
        request.giveUpText = QStringLiteral("Please check if the communication cable or the drive is ok\uFF01");
        request.giveUpTitle = QStringLiteral("Com Err\uFF01");
        const auto result = f.run(f.link.transact(request));
        QVERIFY(!result.ok);
        QCOMPARE(result.attempts, 12);
        QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("Please check if the communication cable or the drive is ok\uFF01")});
    }
};

QTEST_GUILESS_MAIN(TransactionsTest)
#include "test_transactions.moc"
