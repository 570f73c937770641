/*
 * Runs tunevo-sim as a separate process and checks it only from outside. One test starts it with a
 * --faults history on a link path, waits for the path it prints, then opens that path with a real
 * serial port and reads, clears and rereads the history through DriveLink and
 * FaultHistoryTransfer. The inner block closes the port and link before the simulator is
 * terminated. The other test feeds bad --faults values and checks the refusal.
 */
#include "RecordingMessages.h"
#include "errortrace/FaultHistoryTransfer.h"
#include "link/DriveLink.h"
#include "link/QtSerialPort.h"
#include "link/StatusText.h"
#include "link/SteadyClock.h"

#include <QCoroTask>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// tunevo-sim --faults: the drive starts with the given history.
class SimFaultHistoryTest : public QObject {
    Q_OBJECT
private slots:
    void startsWithTheGivenHistory()
    {
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("tk730"));
        QProcess sim;
        sim.start(QStringLiteral(TUNEVO_SIM_PROGRAM),
                  {QStringLiteral("--faults"), QStringLiteral("0x0001,24,0x0100"), QStringLiteral("--link"), link});
        // The first line the simulator prints must be the link path, so the port is opened only
        // after it appears.
        QTRY_VERIFY_WITH_TIMEOUT(sim.canReadLine(), 10000);
        QCOMPARE(QString::fromLocal8Bit(sim.readLine()).trimmed(), link);

        {
            SteadyClock clock;
            RecordingMessages messages;
            StatusText status;
            QtSerialPort port;
            DriveLink driveLink(port, clock, messages, status);
            port.setDevice(link);
            QVERIFY2(port.open(LineSettings {}), qPrintable(port.errorText()));
            driveLink.state().baudKilo = 38;
            FaultHistoryTransfer transfer(driveLink);

            const auto history = QCoro::waitFor(transfer.readHistory());
            QVERIFY(history);
            QCOMPARE(history->record(0).word, quint16(0x0001));
            // Record 1 was given in decimal (24) and reads back as two fault names.
            QCOMPARE(history->record(1).faultNames(), (QStringList {"PhaseErr", "Stall"}));
            QCOMPARE(history->record(2).word, quint16(0x0100));
            // Records 3 to 9 were never given and read back as zero.
            for (int k = 3; k < 10; ++k)
                QCOMPARE(history->record(k).word, quint16(0));

            QVERIFY(QCoro::waitFor(transfer.clearHistory()));
            const auto cleared = QCoro::waitFor(transfer.readHistory());
            QVERIFY(cleared);
            QVERIFY(cleared->isClear());
            QCOMPARE(cleared->record(0).word, quint16(0));
            QVERIFY(messages.shown.isEmpty());
        }

        // terminate() sends SIGTERM; exit code 0 means the simulator shuts down normally on it.
        sim.terminate();
        QTRY_COMPARE_WITH_TIMEOUT(sim.state(), QProcess::NotRunning, 10000);
        QCOMPARE(sim.exitCode(), 0);
    }

    void refusesABadHistory_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("above 16 bits")
            << "0x0001,0x10000"
            << "tunevo-sim: --faults: \"0x10000\" is not a 16-bit value (0 to 65535, or 0x0000 to 0xFFFF).\n";
        QTest::newRow("eleven records")
            << "0,0,0,0,0,0,0,0,0,0,1"
            << "tunevo-sim: --faults: the drive keeps at most 10 fault records, 11 were given.\n";
    }
    void refusesABadHistory()
    {
        QFETCH(QString, value);
        QFETCH(QString, message);
        QProcess sim;
        sim.start(QStringLiteral(TUNEVO_SIM_PROGRAM), {QStringLiteral("--faults"), value});
        QTRY_COMPARE_WITH_TIMEOUT(sim.state(), QProcess::NotRunning, 10000);
        QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
        // A refused history ends with exit code 2 and nothing on standard output, so no link path
        // was printed.
        QCOMPARE(sim.exitCode(), 2);
        QCOMPARE(QString::fromLocal8Bit(sim.readAllStandardError()), message);
        QVERIFY(sim.readAllStandardOutput().isEmpty());
    }
};

QTEST_GUILESS_MAIN(SimFaultHistoryTest)
#include "test_sim_fault_history.moc"
