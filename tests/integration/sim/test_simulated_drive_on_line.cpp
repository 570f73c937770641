/*
 * Tests the drive link over a real serial port against the simulated drive on a pseudo-terminal,
 * in real time. One class covers single reads, a long capture, a write and EEPROM save, a retry
 * after a damaged reply and a drive that vanishes. The other class covers how SimulatedDrive
 * creates and removes its symbolic link and whether it serves a second client. A DriveOnLine
 * fixture is built before each test of the first class and destroyed after it. main runs both
 * classes in one program.
 */
#include "DriveOnLine.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// The drive link on the real serial port against the simulated drive on a
// pseudo-terminal, in real time.
class SimulatedDriveOnLineTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_line = std::make_unique<DriveOnLine>();
        // start returns an empty string on success and otherwise the reason it failed.
        const QString failure = m_line->start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // Clearing the messages left by start means each test sees only its own.
        m_line->messages.shown.clear();
    }
    void cleanup()
    {
        m_line.reset();
    }

    void readsOneRegister()
    {
        // QCoro::waitFor runs the event loop until the coroutine finishes and returns its result.
        const TransactionResult result = QCoro::waitFor(m_line->link.readRegisters(1, 0, 1));
        QVERIFY(result.ok);
        QCOMPARE(result.registerWord(), quint16(1000));
        QCOMPARE(m_line->status.text(), QStringLiteral("Communication Over"));
        QVERIFY(m_line->messages.shown.isEmpty());
    }

    void readsTheCaptureWithTheLongWait()
    {
        // The first and last of the 200 captured registers hold extreme values; they read back as
        // -1 and 32767, so the values are signed.
        m_line->drive.model().setRam(5, 0xFFFF);
        m_line->drive.model().setRam(204, 0x7FFF);
        TransactionSpec capture;
        capture.reg = 5;
        capture.quantity = 200;
        capture.wait = ReplyWait::longStep();
        const TransactionResult result = QCoro::waitFor(m_line->link.transact(capture));
        QVERIFY(result.ok);
        // 200 registers make 400 data bytes plus address, function, byte count and two CRC bytes,
        // which is 405. A one-byte count field carries 400 mod 256, which is 144.
        QCOMPARE(result.rxFrame.size(), 405);
        QCOMPARE(quint8(result.rxFrame[2]), quint8(144));
        QCOMPARE(result.rxValues.first(), -1.0f);
        QCOMPARE(result.rxValues.last(), 32767.0f);
    }

    void writesAndSavesToEeprom()
    {
        // A write changes only RAM; the EEPROM copy keeps its old value until the save below.
        QVERIFY(QCoro::waitFor(m_line->link.writeRegister(1, 31, 1075)).ok);
        QCOMPARE(m_line->drive.model().ram(31), quint16(1075));
        QCOMPARE(m_line->drive.model().eeprom(31), quint16(1024));

        TransactionSpec save;
        save.function = 6;
        save.reg = 12;
        save.quantity = 1;
        save.fixedBeforeReceiveMs = 1000;
        QVERIFY(QCoro::waitFor(m_line->link.transact(save)).ok);
        QCOMPARE(m_line->drive.model().eeprom(31), quint16(1075));
    }

    void damagedReplyIsRepeated()
    {
        // On a busy machine the repeat's clean reply can come after its look
        // and the read gives up; a round whose records show such a miss is
        // tried again.
        TransactionResult result;
        // At most 5 rounds are tried; a round with no timing miss in the records settles the
        // result.
        for (int round = 0; round < 5; ++round) {
            QTest::qWait(50); // a late reply of the round before has arrived
            // Records, messages and faults are reset, so each round queues exactly one damaged
            // reply.
            m_line->clearRecords();
            m_line->messages.shown.clear();
            m_line->drive.slave().faults().clear();
            m_line->drive.slave().faults().enqueue(Fault::damage());
            result = QCoro::waitFor(m_line->link.readRegisters(1, 0, 1));
            if (m_line->timingMisses() == 0)
                break;
        }
        QVERIFY2(m_line->brokenRules().isEmpty(), qPrintable(m_line->brokenRules().join(u'\n')));
        QVERIFY(result.ok);
        // The damaged first reply forces at least one retry.
        QVERIFY(result.attempts >= 2);
        QCOMPARE(m_line->messages.texts().first(), QStringLiteral("Fail in  reveiving monitor datas \uFF01"));
        QCOMPARE(m_line->messages.shown.first().title, QStringLiteral("Com Error"));
    }

    void vanishingDriveEndsInGiveUp()
    {
        // The spy counts the port's vanished signal, which must fire exactly once.
        QSignalSpy vanished(&m_line->port, &SerialPort::vanished);
        m_line->drive.slave().faults().enqueue(Fault::vanish());
        const TransactionResult result = QCoro::waitFor(m_line->link.readRegisters(1, 0, 1));
        QVERIFY(!result.ok);
        QCOMPARE(m_line->messages.texts(), QStringList{QStringLiteral("Please check connection and restart\uFF01")});
        QCOMPARE(vanished.count(), 1);
        QVERIFY(!m_line->port.isOpen());
    }

private:
    std::unique_ptr<DriveOnLine> m_line;
};

// The symbolic link a client opens, as tunevo-sim and --simulate use it.
class SimulatedDriveLinkTest : public QObject {
    Q_OBJECT
private slots:
    void replacesAStaleLinkAndRemovesItOnStop()
    {
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("drive"));
        // A leftover link points at a terminal that does not exist; start must replace it.
        QVERIFY(QFile::link(QStringLiteral("/dev/pts/no-such-terminal"), link));
        SimulatedDrive drive;
        QVERIFY2(drive.start(link), qPrintable(drive.errorText()));
        QCOMPARE(drive.portPath(), link);
        QVERIFY(QFile::symLinkTarget(link).startsWith(QStringLiteral("/dev/pts/")));

        QtSerialPort port;
        port.setDevice(link);
        // Opening through the link with default line settings proves it reaches the
        // pseudo-terminal.
        QVERIFY2(port.open(LineSettings{}), qPrintable(port.errorText()));
        port.close();

        drive.stop();
        // stop removes the link itself, so neither the path nor a dangling link remains.
        QVERIFY(!QFileInfo::exists(link) && QFile::symLinkTarget(link).isEmpty());
    }

    void leavesAnOrdinaryFileAlone()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("notes.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
        file.close();

        SimulatedDrive drive;
        // start refuses a path that holds an ordinary file, names it in the error and leaves its
        // contents untouched.
        QVERIFY(!drive.start(path));
        QVERIFY(drive.errorText().contains(path));
        QVERIFY(!drive.isRunning());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep me"));
    }

    void servesAgainAfterTheClientCloses()
    {
        SimulatedDrive drive;
        QVERIFY(drive.start());
        SteadyClock clock;
        RecordingMessages messages;
        StatusText status;
        // Each round opens a new port and destroys it at the end of the iteration. The second
        // round therefore proves that the drive still answers after a client closes.
        for (int round = 0; round < 2; ++round) {
            QtSerialPort port;
            port.setDevice(drive.portPath());
            QVERIFY2(port.open(LineSettings{}), qPrintable(port.errorText()));
            DriveLink link(port, clock, messages, status);
            // The speed is set by hand because no probe runs here.
            link.state().baudKilo = 38;
            QVERIFY(QCoro::waitFor(link.readRegisters(1, 1, 1)).ok);
        }
        QVERIFY(messages.shown.isEmpty());
    }
};

// Two test classes share one executable, so main runs each with qExec. ORing the results makes the
// exit status nonzero if either class had a failure.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int status = 0;
    {
        SimulatedDriveOnLineTest test;
        status |= QTest::qExec(&test, argc, argv);
    }
    {
        SimulatedDriveLinkTest test;
        status |= QTest::qExec(&test, argc, argv);
    }
    return status;
}

#include "test_simulated_drive_on_line.moc"
