/*
 * Runs the simulator program as a child process and talks to it as a plain Modbus RTU master
 * through QSerialPort. The program prints the link path once it is ready, and the test opens that
 * path. After the exchanges the test terminates the program and expects a clean exit and the link
 * removed. The last two tests pass bad options and expect exit code 2 with a message on standard
 * error.
 */
#include <QFile>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>

// tunevo-sim as a standard Modbus RTU master meets it: a whole request
// written at once on the linked path.
class SimProgramTest : public QObject {
    Q_OBJECT
private slots:
    void answersAModbusMasterAndCleansUp()
    {
        // The temporary directory holds the link and is removed when the test returns.
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("tk730"));
        QProcess sim;
        // The simulator's path comes from a compile-time macro.
        sim.start(QStringLiteral(TUNEVO_SIM_PROGRAM), {QStringLiteral("--link"), link});
        // The first line on standard output is the link path, written once the program is ready,
        // so the port is opened only after it appears.
        QTRY_VERIFY_WITH_TIMEOUT(sim.canReadLine(), 10000);
        QCOMPARE(QString::fromLocal8Bit(sim.readLine()).trimmed(), link);

        {
            // Scoping the port to this block closes it before the program is terminated.
            QSerialPort master;
            master.setPortName(link);
            QVERIFY(master.open(QIODevice::ReadWrite));
            // 38400 baud with two stop bits matches the simulator's line settings.
            master.setBaudRate(38400);
            master.setStopBits(QSerialPort::TwoStop);
            master.write(QByteArray::fromHex("010300000001840a"));
            // A reply to a one-register read is 7 bytes: address, function, byte count, two data
            // bytes and two CRC bytes.
            QTRY_COMPARE_WITH_TIMEOUT(master.bytesAvailable(), qint64(7), 10000);
            QCOMPARE(master.readAll(), QByteArray::fromHex("01030203e8b8fa"));

            // Write 1234 to register 0 and read it back.
            master.write(QByteArray::fromHex("0106000004d20b57"));
            // A write reply echoes the 8-byte request; it is only drained here.
            QTRY_COMPARE_WITH_TIMEOUT(master.bytesAvailable(), qint64(8), 10000);
            master.readAll();
            master.write(QByteArray::fromHex("010300000001840a"));
            QTRY_COMPARE_WITH_TIMEOUT(master.bytesAvailable(), qint64(7), 10000);
            // Bytes 3 and 4 are the register word, following the address, function and byte count.
            QCOMPARE(master.readAll().mid(3, 2), QByteArray::fromHex("04d2"));
        }

        // The program must treat termination as a normal shutdown, exit with code 0 and remove its
        // link, as the last check confirms.
        sim.terminate();
        QTRY_COMPARE_WITH_TIMEOUT(sim.state(), QProcess::NotRunning, 10000);
        QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.exitCode(), 0);
        QVERIFY(QFile::symLinkTarget(link).isEmpty());
    }

    // --motor fits the drive to a winding: its resistance parameter shows it.
    void motorOption()
    {
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("tk730"));
        QProcess sim;
        sim.start(QStringLiteral(TUNEVO_SIM_PROGRAM), {QStringLiteral("--link"), link, QStringLiteral("--motor"), QStringLiteral("8,10")});
        QTRY_VERIFY_WITH_TIMEOUT(sim.canReadLine(), 10000);
        {
            QSerialPort master;
            master.setPortName(link);
            QVERIFY(master.open(QIODevice::ReadWrite));
            master.setBaudRate(38400);
            master.setStopBits(QSerialPort::TwoStop);
            master.write(QByteArray::fromHex("0103004a0001a5dc")); // register 74
            QTRY_COMPARE_WITH_TIMEOUT(master.bytesAvailable(), qint64(7), 10000);
            QCOMPARE(master.readAll().mid(3, 2), QByteArray::fromHex("2000")); // 8 ohm x 1024
        }
        sim.terminate();
        QTRY_COMPARE_WITH_TIMEOUT(sim.state(), QProcess::NotRunning, 10000);

        QProcess refused;
        // A winding given without the second value is refused before the program serves anything.
        refused.start(QStringLiteral(TUNEVO_SIM_PROGRAM), {QStringLiteral("--motor"), QStringLiteral("8")});
        QTRY_COMPARE_WITH_TIMEOUT(refused.state(), QProcess::NotRunning, 10000);
        QCOMPARE(refused.exitCode(), 2);
        QVERIFY(refused.readAllStandardError().contains("--motor: give the winding as R_OHM,L_MH"));
    }

    void refusesBadFaultOptions()
    {
        QProcess sim;
        // A non-numeric count is refused, and the message names the option.
        sim.start(QStringLiteral(TUNEVO_SIM_PROGRAM), {QStringLiteral("--drop-every"), QStringLiteral("zero")});
        QTRY_COMPARE_WITH_TIMEOUT(sim.state(), QProcess::NotRunning, 10000);
        QCOMPARE(sim.exitCode(), 2);
        QVERIFY(sim.readAllStandardError().contains("--drop-every"));
    }
};

// Needs no GUI, so QCoreApplication is enough.
QTEST_GUILESS_MAIN(SimProgramTest)
#include "test_sim_program.moc"
