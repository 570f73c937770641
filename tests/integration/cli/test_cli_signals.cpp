#include "SimulatedDrive.h"

#include <QEventLoop>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <memory>

namespace {
struct SignalledRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    // The drive had framed no request after the one the signal was sent at.
    bool signalInTime = false;
};

int writesOf(const QList<ReplyRecord> &records, int reg, int value)
{
    int count = 0;
    for (const ReplyRecord &r : records) {
        if (r.request.size() == 8 && quint8(r.request[1]) == 6 && (quint8(r.request[2]) << 8 | quint8(r.request[3])) == reg
            && (quint8(r.request[4]) << 8 | quint8(r.request[5])) == value)
            ++count;
    }
    return count;
}
} // namespace

// tunevo-cli's step, autotune and tune stopped by a signal sent once the
// simulated drive has framed a given request: whatever exchange was running,
// the drive ends with the gains it started with and out of test mode.
class CliSignalsTest : public QObject {
    Q_OBJECT
private slots:
    void init() { QVERIFY2(startDrive(), qPrintable(m_drive->errorText())); }
    void cleanup() { m_drive.reset(); }

    // tune --max-tests 2: the probe (1), the two gain reads (2, 3), two step
    // tests of five exchanges (4-8, 9-13), the starting gains back (14, 15).
    void tuneStoppedAtEachExchange_data()
    {
        QTest::addColumn<int>("atRequest");
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("exitCode");
        for (int n = 1; n <= 15; ++n)
            QTest::addRow("SIGTERM at request %d", n) << n << int(SIGTERM) << 143;
        QTest::newRow("SIGINT in the step wait") << 7 << int(SIGINT) << 130;
        QTest::newRow("SIGHUP at the capture read") << 13 << int(SIGHUP) << 129;
    }
    void tuneStoppedAtEachExchange()
    {
        QFETCH(int, atRequest);
        QFETCH(int, signal);
        QFETCH(int, exitCode);
        const SignalledRun run = runSignalled({QStringLiteral("tune"), QStringLiteral("--max-tests"), QStringLiteral("2")},
                                              atRequest, {signal});
        QVERIFY2(run.signalInTime, "the signal came after the next request (a busy machine); the row proves nothing");
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(m_drive->model().ram(0), quint16(700));
        QCOMPARE(m_drive->model().ram(1), quint16(150));
        QCOMPARE(m_drive->model().ram(2), quint16(0));
        const QByteArray name = signal == SIGTERM ? "SIGTERM" : signal == SIGINT ? "SIGINT" : "SIGHUP";
        QVERIFY2(run.out.endsWith("chosen: none (stopped by " + name + ")\n"), run.out.constData());
        if (atRequest == 1) {
            QVERIFY2(run.err.contains("tunevo-cli: stopped by " + name + " before anything was written to the drive"),
                     run.err.constData());
            return;
        }
        QVERIFY2(run.err.contains("tunevo-cli: restored: the starting gains (Kp 700, Ki 150) are"), run.err.constData());
        QVERIFY2(run.err.contains("test mode ended (register 2 = 0)"), run.err.constData());
        // Once a test started, register 2 <- 0 was the last word to the drive.
        const QList<ReplyRecord> &records = m_drive->records();
        if (writesOf(records, 2, 1) > 0)
            QVERIFY(writesOf(records.mid(records.size() - 1), 2, 0) == 1);
    }

    // A second signal while the drive is being put back is reported; the
    // restore still ends.
    void secondSignalDuringTheRestoreIsReported()
    {
        const SignalledRun run = runSignalled({QStringLiteral("tune"), QStringLiteral("--max-tests"), QStringLiteral("2")},
                                              7, {SIGTERM, SIGINT});
        QVERIFY(run.signalInTime);
        QCOMPARE(run.exitCode, 143);
        QVERIFY2(run.err.contains("tunevo-cli: SIGINT again; the drive is put back first"), run.err.constData());
        QCOMPARE(m_drive->model().ram(0), quint16(700));
        QCOMPARE(m_drive->model().ram(1), quint16(150));
        QCOMPARE(m_drive->model().ram(2), quint16(0));
    }

    // step writes its gains, runs the test and reads the capture (requests
    // 4-8 after the probe and the two reads); autotune asks at request 4.
    void stepAndAutotunePutTheDriveBack_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("atRequest");
        const QStringList step {QStringLiteral("step"), QStringLiteral("--current"), QStringLiteral("1"),
                                QStringLiteral("--kp"), QStringLiteral("2500"), QStringLiteral("--ki"), QStringLiteral("900")};
        QTest::newRow("step, Kp written") << step << 4;
        QTest::newRow("step, in the step wait") << step << 7;
        QTest::newRow("step, capture read") << step << 8;
        QTest::newRow("autotune, asked") << QStringList {QStringLiteral("autotune")} << 4;
        QTest::newRow("autotune, Kp read") << QStringList {QStringLiteral("autotune")} << 5;
    }
    void stepAndAutotunePutTheDriveBack()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, atRequest);
        const SignalledRun run = runSignalled(arguments, atRequest, {SIGTERM});
        QVERIFY(run.signalInTime);
        QCOMPARE(run.exitCode, 143);
        QCOMPARE(m_drive->model().ram(0), quint16(700));
        QCOMPARE(m_drive->model().ram(1), quint16(150));
        QCOMPARE(m_drive->model().ram(2), quint16(0));
        // "are in the drive" when a retried read made the count before anything was written.
        QVERIFY2(run.err.contains("tunevo-cli: restored: the starting gains (Kp 700, Ki 150) are"), run.err.constData());
        QVERIFY2(run.err.contains("the drive; test mode ended (register 2 = 0)"), run.err.constData());
    }

private:
    bool startDrive()
    {
        m_drive = std::make_unique<SimulatedDrive>();
        if (!m_drive->start())
            return false;
        m_drive->setRecording(true);
        m_drive->model().setRam(0, 700);
        m_drive->model().setRam(1, 150);
        return true;
    }

    // A row proves something only when the signal went out before the drive
    // framed the next request; on a busy machine the watch may look too late,
    // so such a run is repeated on a fresh drive (the records say which it was).
    SignalledRun runSignalled(const QStringList &arguments, int atRequest, const QList<int> &toSend)
    {
        SignalledRun run;
        for (int attempt = 0; attempt < 6; ++attempt) {
            if (attempt > 0 && !startDrive())
                break;
            run = runSignalledOnce(arguments, atRequest, toSend);
            if (run.signalInTime)
                break;
        }
        return run;
    }

    // Runs tunevo-cli on the drive and sends `toSend` (one per framed
    // request) once the drive has framed `atRequest` requests.
    SignalledRun runSignalledOnce(const QStringList &arguments, int atRequest, const QList<int> &toSend)
    {
        SignalledRun result;
        QProcess process;
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(60000);
        const qsizetype before = m_drive->records().size();
        int sent = 0;
        qsizetype sentAt = -1;
        QTimer watch;
        watch.setTimerType(Qt::PreciseTimer);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const qsizetype framed = m_drive->records().size() - before;
            if (sent < toSend.size() && framed >= atRequest + sent) {
                if (sent == 0) {
                    sentAt = framed;
                    result.signalInTime = framed == atRequest;
                }
                ::kill(pid_t(process.processId()), toSend[sent++]);
            }
        });
        watch.start(1);
        process.start(QStringLiteral(TUNEVO_CLI_PROGRAM), QStringList {QStringLiteral("--port"), m_drive->portPath()} + arguments);
        loop.exec();
        watch.stop();
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        QTest::qWait(50); // the drive frames the last request before the registers are read
        return result;
    }

    std::unique_ptr<SimulatedDrive> m_drive;
};

QTEST_GUILESS_MAIN(CliSignalsTest)
#include "test_cli_signals.moc"
