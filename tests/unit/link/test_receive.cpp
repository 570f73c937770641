/*
 * Tests reply reception on its own. Each case sends one frame to address 1, puts a scripted reply
 * on the port at a chosen moment and then runs receiveFrame. The result is read from the link's
 * shared state, commErrors and rxValues, and from the messages the fixture records. Each case
 * therefore shows how one kind of reply counts errors, whether it shows a message, and whether it
 * replaces the values held from before.
 */
#include "LinkFixture.h"
#include "ReplyBytes.h"


using namespace ReplyBytes;

namespace {
// When the reply reaches the port, measured against receiveFrame's first check for it.
enum class Arrival { BeforeFirstLook, AfterFirstLook, Never };

QCoro::Task<> exchange(LinkFixture &f, quint8 function, float reg, float quantity, QByteArray reply, Arrival arrival)
{
    // The request goes out before the reply is queued, so the reply follows it on the port.
    co_await f.link.sendFrame(1, function, reg, quantity);
    // BeforeFirstLook puts the reply on the port now, AfterFirstLook schedules it 1 ms later so it
    // misses receiveFrame's first look, and Never delivers nothing.
    if (arrival == Arrival::BeforeFirstLook)
        f.port.deliver(reply);
    else if (arrival == Arrival::AfterFirstLook)
        f.port.deliverAt(f.clock.nowMs() + 1, reply);
    co_await f.link.receiveFrame(1, function);
}

QByteArray damaged(QByteArray bytes, int index)
{
    // XOR with 0x10 changes exactly one bit of the chosen byte.
    bytes[index] = char(bytes[index] ^ 0x10);
    return bytes;
}

QList<quint16> ramp(int n)
{
    QList<quint16> values;
    // Values step by 300, so n = 10 gives 0, 300, ... 2700.
    for (int i = 0; i < n; ++i)
        values << quint16(i * 300);
    return values;
}
} // namespace

Q_DECLARE_METATYPE(Arrival)

// Reply reception: what each kind of reply does to commErrors, rxValues and the messages.
class ReceiveTest : public QObject {
    Q_OBJECT
private slots:
    void replies_data()
    {
        QTest::addColumn<int>("function");
        QTest::addColumn<int>("count");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<Arrival>("arrival");
        QTest::addColumn<int>("commErrors");
        QTest::addColumn<int>("messages");
        QTest::addColumn<QList<float>>("rxValues"); // empty: see valuesKept
        QTest::addColumn<bool>("valuesKept");       // rxValues left as they were

        const auto B = Arrival::BeforeFirstLook;
        QTest::newRow("clean") << 3 << 1 << readReply({1000}) << B << 0 << 0 << QList<float>{1000} << false;
        // Register words are read as signed 16-bit values: 0x8000 gives -32768 and 0xFFFF gives
        // -1.
        QTest::newRow("0x8000 is signed") << 3 << 1 << readReply({0x8000}) << B << 0 << 0 << QList<float>{-32768} << false;
        QTest::newRow("0x7FFF") << 3 << 1 << readReply({0x7FFF}) << B << 0 << 0 << QList<float>{32767} << false;
        QTest::newRow("0xFFFF") << 3 << 1 << readReply({0xFFFF}) << B << 0 << 0 << QList<float>{-1} << false;
        // 20 is the byte count, two bytes per register.
        QTest::newRow("ten registers") << 3 << 10 << readReplyOf(ramp(10), 20) << B << 0 << 0
                                       << QList<float>{0, 300, 600, 900, 1200, 1500, 1800, 2100, 2400, 2700} << false;
        // A reply that arrives one pass late still supplies its values but counts one commError.
        QTest::newRow("late by one pass") << 3 << 1 << readReply({1000}) << Arrival::AfterFirstLook << 1 << 0 << QList<float>{1000} << false;
        // Silence, a stray trailing byte, an exception reply and a wrong byte count all keep
        // rxValues and show no message. Silence and the exception reply count 12 errors, and the
        // other two count 1.
        QTest::newRow("no reply") << 3 << 1 << QByteArray() << Arrival::Never << 12 << 0 << QList<float>{} << true;
        QTest::newRow("stray byte") << 3 << 1 << readReply({1000}) + QByteArray(1, '\0') << B << 1 << 0 << QList<float>{} << true;
        QTest::newRow("exception reply") << 3 << 1 << withCrc(QByteArray::fromHex("018302")) << B << 12 << 0 << QList<float>{} << true;
        // A damaged byte or a wrong address counts one error and shows one message, and rxValues
        // is not checked for these rows.
        QTest::newRow("damaged byte") << 3 << 1 << damaged(readReply({1000}), 4) << B << 1 << 1 << QList<float>{} << false;
        QTest::newRow("wrong address") << 3 << 1 << readReply({1000}, -1, 2) << B << 1 << 1 << QList<float>{} << false;
        QTest::newRow("wrong address, bad checksum too") << 3 << 1 << damaged(readReply({1000}, -1, 2), 5) << B << 1 << 1 << QList<float>{} << false;
        QTest::newRow("wrong byte count") << 3 << 1 << readReply({1000}, 4) << B << 1 << 0 << QList<float>{} << true;
        QTest::newRow("write echo") << 6 << 1 << writeEcho(16, 1) << B << 0 << 0 << QList<float>{} << false;
        QTest::newRow("echo of another value") << 6 << 1 << writeEcho(16, 2) << B << 1 << 0 << QList<float>{} << false;
        // A damaged echo counts 2 errors but shows only 1 message.
        QTest::newRow("echo with a damaged byte") << 6 << 1 << damaged(writeEcho(16, 1), 5) << B << 2 << 1 << QList<float>{} << false;
    }
    void replies()
    {
        QFETCH(int, function);
        QFETCH(int, count);
        QFETCH(QByteArray, reply);
        QFETCH(Arrival, arrival);
        QFETCH(int, commErrors);
        QFETCH(int, messages);
        QFETCH(QList<float>, rxValues);
        QFETCH(bool, valuesKept);

        LinkFixture f;
        // rxValues is seeded with 42 so that the rows expecting kept values can tell it was not
        // overwritten.
        const QVector<float> before{42};
        f.link.state().rxValues = before;
        // Reads ask for count registers, while writes send 1, the value that writeEcho(16, 1)
        // echoes.
        const float quantity = function == 3 ? float(count) : 1.f;
        f.run(exchange(f, quint8(function), 16, quantity, reply, arrival));

        QCOMPARE(int(f.link.state().commErrors), commErrors);
        QCOMPARE(f.messages.shown.size(), messages);
        for (const auto &m : f.messages.shown) {
            // Every message shown must match this text and title character for character.
            QCOMPARE(m.text, QStringLiteral("Fail in  reveiving monitor datas \uFF01"));
            QCOMPARE(m.title, QStringLiteral("Com Error"));
        }
        // A row with empty rxValues and valuesKept false leaves rxValues unchecked.
        if (!rxValues.isEmpty())
            QCOMPARE(QList<float>(f.link.state().rxValues), rxValues);
        if (valuesKept)
            QCOMPARE(f.link.state().rxValues, before);
    }

    // The 200-register capture reply carries 144 in its byte count, as the drive sends it.
    void twoHundredRegisters_data()
    {
        QTest::addColumn<int>("countByte");
        QTest::addColumn<int>("commErrors");
        // 200 registers take 400 bytes, and 400 kept in one byte is 144, so a count of 144 is
        // accepted and 145 counts one error.
        QTest::newRow("byte count 144") << 144 << 0;
        QTest::newRow("byte count 145") << 145 << 1;
    }
    void twoHundredRegisters()
    {
        QFETCH(int, countByte);
        QFETCH(int, commErrors);
        LinkFixture f;
        QList<quint16> values;
        for (int i = 0; i < 200; ++i)
            values << quint16(i == 7 ? 0xFFF6 : i * 5);
        f.run(exchange(f, 3, 5, 200, readReplyOf(values, countByte), Arrival::BeforeFirstLook));
        QCOMPARE(int(f.link.state().commErrors), commErrors);
        if (commErrors == 0) {
            QCOMPARE(f.link.state().rxValues.size(), 200);
            QCOMPARE(f.link.state().rxValues[7], -10.f);
            QCOMPARE(f.link.state().rxValues[199], 995.f);
        } else {
            // The rejected reply leaves rxValues empty here.
            QVERIFY(f.link.state().rxValues.isEmpty());
        }
    }

    // Eleven passes of rxExpectedLen / baudKilo + 1 ms, then one more error: 12.
    void silentDriveTakesElevenPasses()
    {
        LinkFixture f;
        // No responder is set, so nothing ever answers.
        f.run(f.link.sendFrame(1, 3, 0, 1));
        // Timing starts after the send, so only the receive passes are measured.
        const qint64 start = f.clock.nowMs();
        f.run(f.link.receiveFrame(1, 3));
        QCOMPARE(int(f.link.state().commErrors), 12);
        const qint64 took = f.clock.nowMs() - start;
        // The lower bound of 11 ms is eleven passes of at least 1 ms each, and the upper bound
        // allows each pass up to 2 ms.
        QVERIFY2(took >= 11 && took <= 22, qPrintable(QString::number(took)));
    }
};

// Test runner without a GUI application.
QTEST_GUILESS_MAIN(ReceiveTest)
#include "test_receive.moc"
