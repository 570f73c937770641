/*
 * Checks the trace a link writes while it runs transactions: each line has a millisecond time
 * stamp, requests and replies are shown as hex, every attempt gets an outcome line, and a failed
 * transaction ends with a give-up line. TracedLink builds on LinkFixture, whose virtual clock
 * stamps the lines and whose scripted port supplies replies, so the expected times are exact. The
 * trace goes to an in-memory buffer. It is read back either as whole lines or as events with the
 * time column removed. The last test checks that creating a trace file refuses a path that already
 * exists, including a dangling link.
 */
#include "LinkFixture.h"
#include "ReplyBytes.h"

#include "link/TraceFile.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

using namespace ReplyBytes;

namespace {
// A link in virtual time whose trace goes to a buffer the test reads back.
struct TracedLink : LinkFixture {
    // Ownership passes to trace below through the unique_ptr, and the fixture keeps this raw
    // pointer only to read back what was written. It must be declared before trace so that it is
    // already set when trace is initialised.
    QBuffer *buffer = new QBuffer;
    // Lines are stamped from the fixture's virtual clock, so the times in the expected lines are
    // milliseconds of simulated time.
    TraceFile trace {std::unique_ptr<QIODevice>(buffer), clock};

    TracedLink()
    {
        // QBuffer::data() still returns everything written while the buffer is open write-only,
        // which lines() relies on.
        buffer->open(QIODevice::WriteOnly);
        // Only a pointer is passed, so trace must stay alive for as long as link can write to it.
        link.setTrace(&trace);
    }

    // Skipping empty parts drops the empty piece that follows the final newline.
    QStringList lines() const { return QString::fromUtf8(buffer->data()).split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

    // Lines without their time stamps.
    QStringList events() const
    {
        QStringList list;
        // The time column is 11 characters, right-aligned, plus one space, so each event starts at
        // index 12, as in "     15.000 RX ...".
        for (const QString &line : lines())
            list << line.mid(12);
        return list;
    }

    // Runs one transaction to completion in virtual time. Because attempts defaults to 1, any
    // failure gives up at once unless a caller asks for more.
    TransactionResult exchange(quint8 function, float reg, float quantity, int attempts = 1)
    {
        TransactionSpec request;
        request.function = function;
        request.reg = reg;
        request.quantity = quantity;
        request.attempts = attempts;
        return run(link.transact(request));
    }
};
} // namespace

// The support trace: every request and reply in hex with its time, and how
// each attempt ended.
class LinkTraceTest : public QObject {
    Q_OBJECT
private slots:
    void lineFormat()
    {
        // Times are milliseconds printed as seconds with three decimals, right-aligned in 11
        // characters: 12345 becomes "12.345" after five spaces, and 3600000007 fills all 11
        // characters with no padding.
        QCOMPARE(TraceFile::line(0, QStringLiteral("TX 01")), QStringLiteral("      0.000 TX 01"));
        QCOMPARE(TraceFile::line(12345, QStringLiteral("RX 02")), QStringLiteral("     12.345 RX 02"));
        QCOMPARE(TraceFile::line(3600000007, QStringLiteral("x")), QStringLiteral("3600000.007 x"));
        // Hex bytes are upper case and separated by single spaces.
        QCOMPARE(TraceFile::hexBytes(QByteArray::fromHex("010300000001840a")), QStringLiteral("01 03 00 00 00 01 84 0A"));
    }

    void cleanExchangeWithTimes()
    {
        TracedLink f;
        // The reply is scheduled 2 ms after the request reaches the port.
        f.port.responder = [&f](const QByteArray &) { f.port.deliverAt(f.clock.nowMs() + 2, readReply({1000})); };
        QVERIFY(f.exchange(3, 0, 1).ok);
        // The request goes out at once; its reply is taken after 8 one-byte
        // gaps and the 7 ms reply wait.
        QCOMPARE(f.lines(), (QStringList {
                                QStringLiteral("      0.000 TX 01 03 00 00 00 01 84 0A"),
                                QStringLiteral("     15.000 RX 01 03 02 03 E8 B8 FA"),
                                QStringLiteral("     16.000 attempt 1: clean"),
                            }));
    }

    void outcomeOfEachAttempt_data()
    {
        QTest::addColumn<int>("function");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("replyAfterMs");
        QTest::addColumn<QString>("outcome");

        // Each row runs a single attempt: a short reply counts 12 commErrors, and every other
        // failure counts 1.
        const QByteArray good = readReply({1000});
        QByteArray damaged = good;
        // Flipping the low bit of byte 4 keeps the length right but breaks the checksum.
        damaged[4] = char(damaged[4] ^ 0x01);
        // The reply is delivered 9 ms after the request instead of the 2 ms used by the other
        // rows, and the link records it as late.
        QTest::newRow("late") << 3 << good << 9 << QStringLiteral("attempt 1: late (commErrors 1)");
        QTest::newRow("no reply") << 3 << QByteArray() << 0 << QStringLiteral("attempt 1: short, 0 of 7 bytes (commErrors 12)");
        QTest::newRow("part of a reply") << 3 << good.left(3) << 2 << QStringLiteral("attempt 1: short, 3 of 7 bytes (commErrors 12)");
        QTest::newRow("stray byte") << 3 << good + QByteArray(1, '\0') << 2 << QStringLiteral("attempt 1: too long, 8 of 7 bytes (commErrors 1)");
        QTest::newRow("checksum") << 3 << damaged << 2 << QStringLiteral("attempt 1: damaged (commErrors 1)");
        // The second argument gives the reply a different byte count, and the trace calls that
        // damaged, the same as a checksum failure.
        QTest::newRow("byte count") << 3 << readReply({1000}, 4) << 2 << QStringLiteral("attempt 1: damaged (commErrors 1)");
        QTest::newRow("another address") << 3 << readReply({1000}, -1, 2) << 2 << QStringLiteral("attempt 1: wrong address (commErrors 1)");
        // A write expects its value echoed back, so echoing 6 for a written 5 is a wrong echo.
        QTest::newRow("echo of another value") << 6 << writeEcho(0, 6) << 2 << QStringLiteral("attempt 1: wrong echo (commErrors 1)");
        QTest::newRow("clean write") << 6 << writeEcho(0, 5) << 2 << QStringLiteral("attempt 1: clean");
    }
    void outcomeOfEachAttempt()
    {
        QFETCH(int, function);
        QFETCH(QByteArray, reply);
        QFETCH(int, replyAfterMs);
        QFETCH(QString, outcome);

        TracedLink f;
        f.port.responder = [&](const QByteArray &) {
            // An empty reply column means the port stays silent, which produces the no-reply row.
            if (!reply.isEmpty())
                f.port.deliverAt(f.clock.nowMs() + replyAfterMs, reply);
        };
        // Reads ask for one register, and writes send the value 5, which the write rows echo.
        const TransactionResult result = f.exchange(quint8(function), 0, function == 3 ? 1 : 5);
        const QStringList events = f.events();
        QVERIFY2(events.contains(outcome), qPrintable(events.join(QLatin1Char('\n'))));
        // The give-up line must appear exactly when the transaction fails, so the clean rows must
        // not contain it.
        QCOMPARE(events.contains(QStringLiteral("gave up after 1 attempt")), !result.ok);
    }

    void retriesUntilGivingUp()
    {
        TracedLink f;
        // No responder is set, so the port never answers and all four attempts come up short.
        const TransactionResult result = f.exchange(3, 0, 1, 4);
        QVERIFY(!result.ok);
        // The same request is resent unchanged for each attempt, and the closing line uses the
        // plural.
        QCOMPARE(f.events(), (QStringList {
                                 QStringLiteral("TX 01 03 00 00 00 01 84 0A"),
                                 QStringLiteral("attempt 1: short, 0 of 7 bytes (commErrors 12)"),
                                 QStringLiteral("TX 01 03 00 00 00 01 84 0A"),
                                 QStringLiteral("attempt 2: short, 0 of 7 bytes (commErrors 12)"),
                                 QStringLiteral("TX 01 03 00 00 00 01 84 0A"),
                                 QStringLiteral("attempt 3: short, 0 of 7 bytes (commErrors 12)"),
                                 QStringLiteral("TX 01 03 00 00 00 01 84 0A"),
                                 QStringLiteral("attempt 4: short, 0 of 7 bytes (commErrors 12)"),
                                 QStringLiteral("gave up after 4 attempts"),
                             }));
    }

    void valueThatDoesNotFitIsNotSent()
    {
        TracedLink f;
        // 70000 is above any 16-bit value. Although four attempts are allowed, the transaction
        // stops after the first one, since nothing was sent.
        QVERIFY(!f.exchange(6, 0, 70000, 4).ok);
        QCOMPARE(f.events(), (QStringList {QStringLiteral("attempt 1: not sent"), QStringLiteral("gave up after 1 attempt")}));
        // Nothing reached the port at all.
        QVERIFY(f.port.written.isEmpty());
    }

    void existingFileIsRefused()
    {
        VirtualClock clock;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("run.trace"));
        QString error;
        {
            // The inner scope destroys this TraceFile before the file is read, so the note is on
            // disk by then.
            auto first = TraceFile::create(path, clock, &error);
            QVERIFY2(first, qPrintable(error));
            // Notes are written with a leading "# ", as the check below shows.
            first->note(QStringLiteral("first session"));
        }
        // The file is read in an immediately invoked lambda so that the snapshot can be const.
        const QByteArray before = [&] {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            return file.readAll();
        }();
        QVERIFY(before.contains("# first session"));
        // A second create on the same path must fail and explain why through error.
        QVERIFY(!TraceFile::create(path, clock, &error));
        QVERIFY2(error.contains(QStringLiteral("already exists")), qPrintable(error));

        // A link pointing nowhere would be followed by a plain create.
        const QString dangling = dir.filePath(QStringLiteral("dangling.trace"));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("elsewhere")), dangling));
        // Creating through the dangling link must fail without creating the file it points to.
        QVERIFY(!TraceFile::create(dangling, clock, &error));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("elsewhere"))));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The refused create calls left the first session's file byte for byte as it was.
        QCOMPARE(file.readAll(), before);
    }
};

// Builds the test runner on QCoreApplication, since nothing here needs a GUI.
QTEST_GUILESS_MAIN(LinkTraceTest)
#include "test_link_trace.moc"
