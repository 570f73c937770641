#include "FakeSerialPort.h"
#include "RecordingMessages.h"
#include "SimulatedDriveResponder.h"
#include "VirtualClock.h"
#include "link/DriveLink.h"
#include "link/StatusText.h"

#include <QTest>

namespace {

// The drive link in virtual time against the simulated drive.
struct Bench {
    VirtualClock clock;
    FakeSerialPort port{clock};
    SimulatedDriveResponder drive{port, clock};
    RecordingMessages messages;
    StatusText status;
    DriveLink link{port, clock, messages, status};

    Bench()
    {
        port.open(LineSettings{});
        link.state().baudKilo = 38;
    }

    TransactionResult run(QCoro::Task<TransactionResult> exchange) { return clock.finish(exchange); }
};
} // namespace

class SimulatedDriveResponderTest : public QObject {
    Q_OBJECT
private slots:
    void readsAtTheLineTiming()
    {
        Bench bench;
        const TransactionResult result = bench.run(bench.link.readRegisters(1, 0, 1));
        QVERIFY(result.ok);
        QCOMPARE(result.attempts, 1);
        QCOMPARE(result.registerWord(), quint16(1000));
    }

    void replyBytesArriveAsOnTheWire()
    {
        Bench bench;
        for (char byte : QByteArray::fromHex("010300000001840a"))
            bench.port.writeByte(quint8(byte));
        // 1.5 ms of turnaround, then 0.29 ms per byte: the last of the 7
        // bytes is complete 3.505 ms after the request, so it is there at 4 ms.
        const int expected[] = {0, 0, 1, 5, 7};
        for (int waiting : expected) {
            QCOMPARE(bench.port.bytesWaiting(), waiting);
            bench.clock.advance(1);
        }
        QCOMPARE(bench.port.takeAll(), QByteArray::fromHex("01030203e8b8fa"));
    }

    void writesAndSavesToEeprom()
    {
        Bench bench;
        QVERIFY(bench.run(bench.link.writeRegister(1, 0, 1234)).ok);
        QCOMPARE(bench.drive.model().ram(0), quint16(1234));

        // The save answers after a few hundred milliseconds: the tool waits
        // 1000 ms before it looks, as the parameter window does.
        TransactionSpec save;
        save.function = 6;
        save.reg = 12;
        save.quantity = 1;
        save.fixedBeforeReceiveMs = 1000;
        QVERIFY(bench.run(bench.link.transact(save)).ok);
        QCOMPARE(bench.drive.model().eeprom(0), quint16(1234));
    }

    void captureNeedsTheLongWait()
    {
        Bench bench;
        bench.drive.model().setRam(5, 0xFFFF);
        bench.drive.model().setRam(204, 0x8000);

        // 405 bytes need 116 ms on the wire after the drive's turnaround; the
        // standard wait of 111 ms is raised so the first look finds them all.
        const qint64 start = bench.clock.nowMs();
        const TransactionResult standard = bench.run(bench.link.readRegisters(1, 5, 200));
        QVERIFY(standard.ok);
        QCOMPARE(standard.attempts, 1);
        QVERIFY(bench.messages.shown.isEmpty());
        // 8 ms of request, the raised first look (117-125 ms), the pass wait
        // after taking the reply (11 ms) and the standard wait once more (111 ms).
        const qint64 took = bench.clock.nowMs() - start;
        QVERIFY2(took >= 8 + 117 + 11 + 111 && took <= 8 + 125 + 11 + 111 + 2, qPrintable(QString::number(took)));

        TransactionSpec capture;
        capture.reg = 5;
        capture.quantity = 200;
        capture.wait = ReplyWait::longStep();
        const TransactionResult result = bench.run(bench.link.transact(capture));
        QVERIFY(result.ok);
        QCOMPARE(result.attempts, 1);
        QCOMPARE(quint8(result.rxFrame[2]), quint8(144));
        QCOMPARE(result.rxValues.size(), 200);
        QCOMPARE(result.rxValues.first(), -1.0f);
        QCOMPARE(result.rxValues.last(), -32768.0f);
    }

    void damagedReplyIsRepeated()
    {
        Bench bench;
        bench.drive.slave().faults().enqueue(Fault::damage());
        const TransactionResult result = bench.run(bench.link.readRegisters(1, 0, 1));
        QVERIFY(result.ok);
        QCOMPARE(result.attempts, 2);
        QCOMPARE(bench.messages.texts(), QStringList{QStringLiteral("Fail in  reveiving monitor datas \uFF01")});
    }

    void splitReplyArrivesLate()
    {
        // A USB adapter holding back the rest of the reply: complete only
        // after the first look, so the first attempt counts as failed.
        Bench bench;
        bench.drive.slave().faults().enqueue(Fault::split(4, 8));
        const TransactionResult result = bench.run(bench.link.readRegisters(1, 0, 1));
        QVERIFY(result.ok);
        QCOMPARE(result.attempts, 2);
        QVERIFY(bench.messages.shown.isEmpty());
    }

    void vanishingPortEndsInGiveUp()
    {
        Bench bench;
        bench.drive.slave().faults().enqueue(Fault::vanish());
        const TransactionResult result = bench.run(bench.link.readRegisters(1, 0, 1));
        QVERIFY(!result.ok);
        QVERIFY(!bench.port.isOpen());
        QCOMPARE(bench.messages.texts(), QStringList{QStringLiteral("Please check connection and restart\uFF01")});
        QCOMPARE(bench.port.requests.size(), 1);
    }
};

QTEST_GUILESS_MAIN(SimulatedDriveResponderTest)
#include "test_simulated_drive_responder.moc"
