#include "LinkFixture.h"
#include "ReplyBytes.h"

#include <QList>

using namespace ReplyBytes;

Q_DECLARE_METATYPE(TransactionSpec)

namespace {
// One exchange whose drive puts its whole reply into the port `replyAfterMs`
// after the request has been sent (the last byte and its 1 ms gap).
struct Exchange {
    int attempts = 0;
    bool ok = false;
    qint64 tookMs = 0; // from the end of the first request to the end of the transaction
};

Exchange run(TransactionSpec request, qint64 replyAfterMs, bool answerOnlyOnce = false, int attempts = 2)
{
    LinkFixture f;
    bool answered = false;
    qint64 firstRequestEnd = -1;
    f.port.responder = [&](const QByteArray &request) {
        const qint64 requestEnd = f.clock.nowMs() + 1; // the last byte's gap
        if (firstRequestEnd < 0)
            firstRequestEnd = requestEnd;
        if (answerOnlyOnce && answered)
            return;
        answered = true;
        const int reg = quint8(request[2]) << 8 | quint8(request[3]);
        const int quantity = quint8(request[4]) << 8 | quint8(request[5]);
        QByteArray reply;
        if (request[1] == 6)
            reply = writeEcho(quint16(reg), quint16(quantity));
        else
            reply = readReplyOf(QList<quint16>(quantity, 7), quantity == 200 ? 144 : 2 * quantity);
        f.port.deliverAt(requestEnd + replyAfterMs, reply);
    };
    request.attempts = attempts;
    const TransactionResult result = f.run(f.link.transact(request));
    return {result.attempts, result.ok, f.clock.nowMs() - firstRequestEnd};
}

TransactionSpec exchangeOf(quint8 function, float reg, float quantity, ReplyWait wait, int fixedBeforeMs = 0)
{
    TransactionSpec s;
    s.function = function;
    s.reg = reg;
    s.quantity = quantity;
    s.wait = wait;
    s.fixedBeforeReceiveMs = fixedBeforeMs;
    return s;
}
} // namespace

// The waits of the link on the virtual clock, at 38400 bit/s (baudKilo 38):
// when the first look at a reply comes, and how long a clean exchange lasts.
class WaitsTest : public QObject {
    Q_OBJECT
private slots:
    void firstLook_data()
    {
        QTest::addColumn<TransactionSpec>("exchange");
        QTest::addColumn<int>("earliest"); // a reply complete this late is still seen at the first look
        QTest::addColumn<int>("latest");   // one complete a millisecond later than this is not
        QTest::newRow("read 1, w") << exchangeOf(3, 0, 1, ReplyWait::standard()) << 7 << 7;
        QTest::newRow("write, w") << exchangeOf(6, 0, 1, ReplyWait::standard()) << 7 << 7;
        QTest::newRow("read 10, w") << exchangeOf(3, 16, 10, ReplyWait::standard()) << 11 << 11;
        QTest::newRow("write, w with 500") << exchangeOf(6, 2, 1, ReplyWait::longStep()) << 502 << 502;
        QTest::newRow("write, x25 + 5 then 120 ms") << exchangeOf(6, 16, 1, ReplyWait::clearLog(), 120) << 130 << 130;
        QTest::newRow("write, EEPROM save: w then 1000 ms") << exchangeOf(6, 12, 1, ReplyWait::standard(), 1000) << 1007 << 1007;
        // Waits shorter than the reply's time on the wire (bytes x 11 bits at
        // 38400) plus the drive's turnaround are raised; 8 bytes take 2.3 ms,
        // 405 bytes 116 ms.
        QTest::newRow("write, s (1 ms) raised") << exchangeOf(6, 4, 1024, ReplyWait::shortPass()) << 4 << 8;
        QTest::newRow("read 200, w (111 ms) raised") << exchangeOf(3, 5, 200, ReplyWait::standard()) << 117 << 125;
        QTest::newRow("probe, no wait, raised") << exchangeOf(3, 0, 1, ReplyWait::noWait()) << 4 << 8;
    }
    void firstLook()
    {
        QFETCH(TransactionSpec, exchange);
        QFETCH(int, earliest);
        QFETCH(int, latest);
        exchange.waitAgainOnSuccess = false;

        const Exchange inTime = run(exchange, earliest);
        QVERIFY2(inTime.ok && inTime.attempts == 1, "a reply complete by then must be seen at the first look");
        const Exchange late = run(exchange, latest + 1, true);
        QVERIFY2(!(late.ok && late.attempts == 1), "the first look must come before the reply completes");
    }

    void cleanExchangeLasts_data()
    {
        QTest::addColumn<TransactionSpec>("exchange");
        QTest::addColumn<int>("shortest");
        QTest::addColumn<int>("longest");
        // The reply wait, the pass wait after taking the reply
        // (rxExpectedLen / baudKilo + 1) and the reply wait once more.
        QTest::newRow("read 1") << exchangeOf(3, 0, 1, ReplyWait::standard()) << 7 + 1 + 7 << 7 + 1 + 7;
        QTest::newRow("write") << exchangeOf(6, 0, 1, ReplyWait::standard()) << 7 + 1 + 7 << 7 + 1 + 7;
        QTest::newRow("read 10") << exchangeOf(3, 16, 10, ReplyWait::standard()) << 11 + 1 + 11 << 11 + 1 + 11;
        QTest::newRow("read 200") << exchangeOf(3, 5, 200, ReplyWait::standard()) << 117 + 11 + 111 << 125 + 11 + 111;
        TransactionSpec eeprom = exchangeOf(6, 12, 1, ReplyWait::standard(), 1000);
        eeprom.fixedAfterReceiveMs = 500;
        QTest::newRow("EEPROM save: w, 1000, reply, 500, w") << eeprom << 7 + 1000 + 1 + 500 + 7 << 7 + 1000 + 1 + 500 + 7;
        TransactionSpec testCurrent = exchangeOf(6, 4, 1024, ReplyWait::shortPass());
        testCurrent.successWait = ReplyWait::standard();
        QTest::newRow("write, s then w after success") << testCurrent << 4 + 1 + 7 << 8 + 1 + 7;
    }
    void cleanExchangeLasts()
    {
        QFETCH(TransactionSpec, exchange);
        QFETCH(int, shortest);
        QFETCH(int, longest);
        const Exchange clean = run(exchange, 3);
        QVERIFY(clean.ok);
        QCOMPARE(clean.attempts, 1);
        QVERIFY2(clean.tookMs >= shortest && clean.tookMs <= longest, qPrintable(QString::number(clean.tookMs)));
    }

    // No reply: the first look, then eleven passes of rxExpectedLen / baudKilo + 1.
    void silentProbeLasts()
    {
        const Exchange silent = run(exchangeOf(3, 0, 1, ReplyWait::noWait()), 100000, false, 1);
        QVERIFY(!silent.ok);
        QVERIFY2(silent.tookMs >= 4 + 11 && silent.tookMs <= 8 + 11, qPrintable(QString::number(silent.tookMs)));
    }
};

QTEST_GUILESS_MAIN(WaitsTest)
#include "test_waits.moc"
