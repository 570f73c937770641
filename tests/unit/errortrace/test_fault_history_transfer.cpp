#include "FakeSerialPort.h"
#include "RecordingMessages.h"
#include "ReplyBytes.h"
#include "SimulatedDriveResponder.h"
#include "VirtualClock.h"
#include "errortrace/FaultHistoryTransfer.h"
#include "link/DriveLink.h"
#include "link/StatusText.h"

#include <QTest>

namespace {
// The fault history transfer on a fake port at 38400, in virtual time.
struct TransferRig {
    VirtualClock clock;
    FakeSerialPort port {clock};
    RecordingMessages messages;
    StatusText status;
    DriveLink link {port, clock, messages, status};
    FaultHistoryTransfer transfer {link};

    TransferRig()
    {
        port.open(LineSettings {});
        link.state().baudKilo = 38;
    }

    // The drive answers every request with `reply`, delayMs after the
    // request's last byte.
    void answerAfter(int delayMs, const QByteArray &reply)
    {
        port.responder = [this, delayMs, reply](const QByteArray &) {
            port.deliverAt(clock.nowMs() + delayMs, reply);
        };
    }
};

const QString comError = QStringLiteral("Please check connection and restart\uFF01");
const QString comErrorTitle = QStringLiteral("Com Error\uFF01");
} // namespace

// Reading and clearing the drive's fault history: frames, attempts, waits.
class FaultHistoryTransferTest : public QObject {
    Q_OBJECT
private slots:
    void readsTheTenRecords()
    {
        TransferRig rig;
        SimulatedDriveResponder drive(rig.port, rig.clock);
        drive.model().seedFaultHistory({0x0001, 0x0018});

        auto task = rig.transfer.readHistory();
        const auto history = rig.clock.finish(task);
        QVERIFY(history);
        QCOMPARE(rig.port.requests, QList<QByteArray> {ReplyBytes::withCrc(QByteArray::fromHex("0103" "0010" "000A"))});
        QCOMPARE(history->record(0).faultNames(), QStringList {"OverCurrent"});
        QCOMPARE(history->record(1).faultNames(), (QStringList {"PhaseErr", "Stall"}));
        for (int k = 2; k < 10; ++k)
            QVERIFY(history->record(k).faults().isEmpty());
        QVERIFY(rig.messages.shown.isEmpty());
    }

    void clearWritesOneToRegister16()
    {
        TransferRig rig;
        SimulatedDriveResponder drive(rig.port, rig.clock);
        drive.model().seedFaultHistory({0x0001, 0x0018, 0x0008});

        auto task = rig.transfer.clearHistory();
        QVERIFY(rig.clock.finish(task));
        QCOMPARE(rig.port.requests, QList<QByteArray> {ReplyBytes::withCrc(QByteArray::fromHex("0106" "0010" "0001"))});
        for (int reg = 16; reg <= 25; ++reg)
            QCOMPARE(drive.model().ram(reg), quint16(0));
    }

    // No answer: five requests, then the message once.
    void silentDriveGivesUpAfterFiveAttempts_data()
    {
        QTest::addColumn<bool>("clearing");
        QTest::newRow("read") << false;
        QTest::newRow("clear") << true;
    }
    void silentDriveGivesUpAfterFiveAttempts()
    {
        QFETCH(bool, clearing);
        TransferRig rig;
        bool ok = true;
        if (clearing) {
            auto task = rig.transfer.clearHistory();
            ok = rig.clock.finish(task);
        } else {
            auto task = rig.transfer.readHistory();
            ok = rig.clock.finish(task).has_value();
        }
        QVERIFY(!ok);
        QCOMPARE(rig.port.requests.size(), 5);
        QCOMPARE(rig.messages.shown.size(), 1);
        QCOMPARE(rig.messages.shown[0].text, comError);
        QCOMPARE(rig.messages.shown[0].title, comErrorTitle);
    }

    // The first look at the reply comes after the reply wait (and for the
    // clear, 120 ms more); the transfer ends right after a good reply.
    // A request's last byte is followed by the 1 ms byte gap.
    void waits_data()
    {
        QTest::addColumn<bool>("clearing");
        QTest::addColumn<int>("firstLookMs"); // after the last request byte
        // 26 x 10 / 38 + 5 = 11
        QTest::newRow("read: standard wait") << false << 1 + 11;
        // 8 x 25 / 38 + 5 = 10, then 120
        QTest::newRow("clear: long wait and 120 ms") << true << 1 + 10 + 120;
    }
    void waits()
    {
        QFETCH(bool, clearing);
        QFETCH(int, firstLookMs);
        const QByteArray reply = clearing ? ReplyBytes::writeEcho(16, 1)
                                          : ReplyBytes::readReply({1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        const auto run = [&](int delayMs, int *requests, qint64 *durationAfterLastByte) {
            TransferRig rig;
            rig.answerAfter(delayMs, reply);
            bool ok = false;
            if (clearing) {
                auto task = rig.transfer.clearHistory();
                ok = rig.clock.finish(task);
            } else {
                auto task = rig.transfer.readHistory();
                ok = rig.clock.finish(task).has_value();
            }
            *requests = int(rig.port.requests.size());
            *durationAfterLastByte = rig.clock.nowMs() - rig.port.writeTimes.last();
            return ok;
        };
        int requests = 0;
        qint64 duration = 0;
        // A reply complete at the first look is taken...
        QVERIFY(run(firstLookMs, &requests, &duration));
        QCOMPARE(requests, 1);
        // ... and nothing waits after it but the receive pass of 1 ms.
        QVERIFY2(duration >= firstLookMs && duration <= firstLookMs + 2, qPrintable(QString::number(duration)));
        // One that completes after the first look fails the attempt.
        run(firstLookMs + 2, &requests, &duration);
        QVERIFY(requests > 1);
    }
};

QTEST_GUILESS_MAIN(FaultHistoryTransferTest)
#include "test_fault_history_transfer.moc"
