#include "LineRecord.h"
#include "SimulatedDrive.h"
#include "params/ParameterFile.h"

#include <QBuffer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <map>

#include <quazip.h>
#include <quazipfile.h>

namespace {
struct CliRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QMap<QString, QByteArray> unzip(const QString &path)
{
    QMap<QString, QByteArray> files;
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip))
        return files;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFile file(&zip);
        file.open(QIODevice::ReadOnly);
        files.insert(zip.getCurrentFileName(), file.readAll());
    }
    return files;
}
} // namespace

// tunevo-cli's line figures and support bundle, against the simulated drive on
// a pseudo-terminal served by this test; outcomes judged from the run's trace.
class CliHealthTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_drive = std::make_unique<SimulatedDrive>();
        QVERIFY2(m_drive->start(), qPrintable(m_drive->errorText()));
        m_drive->setRecording(true);
        QVERIFY(m_dir.isValid());
    }
    void cleanup() { m_drive.reset(); }

    void probeStatsPrintsTheLinesFigures()
    {
        const QString trace = m_dir.filePath(QStringLiteral("stats.trace"));
        const CliRun run = cliFindingTheDrive(
            {QStringLiteral("probe"), QStringLiteral("--stats"), QStringLiteral("--reads"), QStringLiteral("20")}, trace,
            [this] {
                m_drive->slave().faults().enqueue(Fault::pass());
                m_drive->slave().faults().enqueue(Fault::damage().times(2)); // the 2nd and 3rd replies
            },
            [](const CliRun &r) { return r.exitCode != 3; });
        const LineRecord record = LineRecord::fromTraceFile(fileBytes(trace));
        QCOMPARE(run.exitCode, record.giveUps() > 0 ? 4 : 0);
        const QString out = QString::fromUtf8(run.out);
        QVERIFY2(out.startsWith(QStringLiteral("drive found on ")), qPrintable(out));
        // The probe and 20 reads; the two damaged replies cost a retry each,
        // and a busy machine may add its own (the trace shows every attempt).
        const int attempts = record.requests();
        QVERIFY(attempts >= 23);
        QVERIFY2(out.contains(QStringLiteral("\nExchanges: 21; attempts: %1; retries: %2 (").arg(attempts).arg(attempts - 21)),
                 qPrintable(out));
        // The figures count the damaged replies the trace shows. On a quiet
        // line these are the two bent replies and nothing else failed; a busy
        // machine may add failed attempts of its own (a reply still on its
        // way at the last look is never checked, so it is not damaged).
        const int damagedInTrace = int(std::count_if(record.attempts().begin(), record.attempts().end(), [](const auto &a) {
            return a.report && a.report->outcome == AttemptReport::Outcome::Damaged;
        }));
        const QRegularExpressionMatch failed =
            QRegularExpression(QStringLiteral("\nFailed attempts: ([^\n]*)\n")).match(out);
        QVERIFY2(failed.hasMatch(), qPrintable(out));
        const QRegularExpressionMatch damaged = QRegularExpression(QStringLiteral("(?:^|, )damaged (\\d+)(?:,|$)")).match(failed.captured(1));
        QCOMPARE(damaged.hasMatch() ? damaged.captured(1).toInt() : 0, damagedInTrace);
        if (attempts == 23)
            QCOMPARE(failed.captured(1), QStringLiteral("damaged 2"));
        // The drive's latency for the one-register reads, and the looks' figure named as the tool's.
        const QString ms = QStringLiteral("\\d+\\.\\d\\d ms");
        QVERIFY2(QRegularExpression(QStringLiteral("\n  1 register since the port opened \\(\\d+ replies\\): turnaround median %1, "
                                                   "99 % %1, worst %1; complete median %1, 99 % %1, worst %1\n")
                                        .arg(ms))
                     .match(out)
                     .hasMatch(),
                 qPrintable(out));
        QVERIFY2(QRegularExpression(QStringLiteral("\nThe tool's looks \\(its documented waits, not the drive\\): the whole reply "
                                                   "found median \\d+\\.\\d ms, 99th percentile \\d+\\.\\d ms, worst "
                                                   "\\d+\\.\\d ms after the last request byte \\(\\d+ replies\\)\n"))
                     .match(out)
                     .hasMatch(),
                 qPrintable(out));

        // --reset counts the reads alone; --json prints the figures as one object.
        const QString jsonTrace = m_dir.filePath(QStringLiteral("stats-json.trace"));
        const CliRun json = cliFindingTheDrive({QStringLiteral("probe"), QStringLiteral("--stats"), QStringLiteral("--reads"),
                                                QStringLiteral("25"), QStringLiteral("--reset"), QStringLiteral("--json")},
                                               jsonTrace, {}, [](const CliRun &r) { return r.exitCode != 3; });
        const LineRecord jsonRecord = LineRecord::fromTraceFile(fileBytes(jsonTrace));
        // A busy machine may cost the probe an attempt or a give-up of its own.
        QVERIFY2(json.exitCode == 0 || (json.exitCode == 4 && jsonRecord.giveUps() > 0), json.err.constData());
        QJsonParseError parseError;
        const QJsonObject figures = QJsonDocument::fromJson(json.out, &parseError).object();
        QVERIFY2(parseError.error == QJsonParseError::NoError, json.out.constData());
        QCOMPARE(figures.value(QStringLiteral("exchanges")).toInt(), 25);
        const int jsonAttempts = figures.value(QStringLiteral("attempts")).toInt();
        QVERIFY(jsonAttempts >= 25 && jsonAttempts < jsonRecord.requests()); // not the probe's
        QCOMPARE(figures.value(QStringLiteral("portOpen")).toBool(), true);
        QCOMPARE(figures.value(QStringLiteral("last100")).toObject().value(QStringLiteral("exchanges")).toInt(), 25);
        QVERIFY(figures.value(QStringLiteral("failedAttempts")).toObject().contains(QStringLiteral("damaged")));
        QVERIFY(figures.value(QStringLiteral("toolLooks")).toObject().value(QStringLiteral("medianUs")).toDouble() > 0);
        const QJsonObject oneRegister = figures.value(QStringLiteral("latency")).toObject().value(QStringLiteral("oneRegister")).toObject();
        QVERIFY(oneRegister.value(QStringLiteral("replies")).toInt() >= 20);
        // The simulated drive's turnaround is 1.5 ms; the one-register reply is 7 bytes (2 ms) on the wire after it.
        const double turnaround = oneRegister.value(QStringLiteral("last100")).toObject().value(QStringLiteral("turnaroundUs")).toObject().value(QStringLiteral("medianUs")).toDouble();
        QVERIFY2(turnaround >= 1200 && turnaround <= 4000, qPrintable(QString::number(turnaround)));
        QVERIFY(json.err.contains("drive found on "));

        const CliRun refused = cli({QStringLiteral("probe"), QStringLiteral("--reads"), QStringLiteral("5")});
        QCOMPARE(refused.exitCode, 2);
        QVERIFY(refused.err.contains("--reads goes with --stats"));
        const CliRun jsonAlone = cli({QStringLiteral("probe"), QStringLiteral("--json")});
        QCOMPARE(jsonAlone.exitCode, 2);
        QVERIFY(jsonAlone.err.contains("--json goes with --stats"));
    }

    void bundleOfTheDriveAndWithout()
    {
        m_drive->model().seedFaultHistory({0x0008, 0x0002});
        m_drive->model().setRam(0, 1500);
        // Words off the two-decimal grid.
        m_drive->model().setRam(31, 1030);
        m_drive->model().setRam(74, 1500);
        const QString path = m_dir.filePath(QStringLiteral("field.zip"));
        const QString trace = m_dir.filePath(QStringLiteral("bundle.trace"));
        const CliRun run = cliFindingTheDrive({QStringLiteral("bundle"), path}, trace, {}, [](const CliRun &r) {
            return !r.err.contains("not in the bundle: the drive's parameters and fault history");
        });
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray("support bundle written to " + path.toUtf8() + '\n'));
        QMap<QString, QByteArray> files = unzip(path);
        QVERIFY(!files.contains(QStringLiteral("screenshot.png")));
        for (const char *name : {"README.txt", "link-health.txt", "recent-frames.txt", "port.txt", "versions.txt"})
            QVERIFY2(files.contains(QLatin1String(name)), name);
        const LineRecord record = LineRecord::fromTraceFile(fileBytes(trace));
        // Reads only, and what the drive holds when they went through.
        for (const LineRecord::Attempt &attempt : record.attempts())
            QCOMPARE(attempt.function(), quint8(3));
        if (record.giveUps() == 0) {
            QByteArray ktp = files.value(QStringLiteral("parameters.ktp"));
            QBuffer buffer(&ktp);
            buffer.open(QIODevice::ReadOnly);
            const auto parameters = ParameterFile::parse(buffer).content;
            QVERIFY(parameters);
            ParameterValues expected = parameterDefaults();
            expected[0] = 1500;
            expected[2] = 1.006f;
            expected[19] = 1.465f;
            QCOMPARE(parameters->values, expected);
            QVERIFY2(ktp.contains("\r\nPeakCurrent= 1.006 \r\n") && ktp.contains("\r\nresistance= 1.465 \r\n"),
                     ktp.constData());

            // Written back to the drive, the bundle's set changes nothing.
            std::map<int, quint16> before;
            for (const ParameterInfo &parameter : parameterSet())
                before[parameter.reg] = m_drive->model().ram(parameter.reg);
            const QString ktpPath = m_dir.filePath(QStringLiteral("from-bundle.ktp"));
            QFile ktpFile(ktpPath);
            QVERIFY(ktpFile.open(QIODevice::WriteOnly));
            ktpFile.write(ktp);
            ktpFile.close();
            const CliRun back = cli({QStringLiteral("write"), ktpPath});
            QCOMPARE(back.exitCode, 0);
            for (const ParameterInfo &parameter : parameterSet())
                QCOMPARE(m_drive->model().ram(parameter.reg), before[parameter.reg]);
            const QByteArray history = files.value(QStringLiteral("fault-history.txt"));
            QVERIFY2(history.contains("record 0 (register 16, 0x0008): PhaseErr\nrecord 1 (register 17, 0x0002): OverVoltage\n"),
                     history.constData());
        }
        QVERIFY(files.value(QStringLiteral("versions.txt")).startsWith("tunevo-cli "));

        // No drive behind the port: still a bundle, saying what it lacks.
        const QString missing = m_dir.filePath(QStringLiteral("no-such-port"));
        const QString lonely = m_dir.filePath(QStringLiteral("lonely.zip"));
        const CliRun without = run_({QStringLiteral("--port"), missing, QStringLiteral("bundle"), lonely});
        QCOMPARE(without.exitCode, 0);
        QVERIFY2(without.err.contains("tunevo-cli: not in the bundle: the drive's parameters and fault history: "),
                 without.err.constData());
        files = unzip(lonely);
        QVERIFY(!files.contains(QStringLiteral("parameters.ktp")));
        QVERIFY(!files.contains(QStringLiteral("fault-history.txt")));
        const QString readme = QString::fromUtf8(files.value(QStringLiteral("README.txt")));
        QVERIFY2(readme.contains(QStringLiteral("Could not be had:\n  - the drive's parameters and fault history: %1").arg(missing)),
                 qPrintable(readme));
        QVERIFY(files.value(QStringLiteral("port.txt")).startsWith("Port " + missing.toUtf8() + ", closed"));

        // Without the recent frames, as the user asked; --inspect shows what
        // a bundle holds without a drive, and refuses a zip that is no bundle.
        const QString lean = m_dir.filePath(QStringLiteral("lean.zip"));
        const CliRun noFrames = run_({QStringLiteral("--port"), missing, QStringLiteral("bundle"), QStringLiteral("--no-frames"), lean});
        QCOMPARE(noFrames.exitCode, 0);
        files = unzip(lean);
        QVERIFY(!files.contains(QStringLiteral("recent-frames.txt")));
        QVERIFY(files.value(QStringLiteral("README.txt")).contains("\nLeft out by the user: recent-frames.txt\n"));
        const CliRun inspected = run_({QStringLiteral("bundle"), QStringLiteral("--inspect"), lean});
        QCOMPARE(inspected.exitCode, 0);
        QVERIFY2(inspected.out.startsWith("Tunevo support bundle\n"), inspected.out.constData());
        QVERIFY(inspected.out.contains("\nIn the zip:\nREADME.txt ("));
        QVERIFY(inspected.out.contains("\nport.txt ("));
        QVERIFY(!inspected.out.contains("recent-frames.txt ("));
        QVERIFY(inspected.err.isEmpty());
        const CliRun notABundle = run_({QStringLiteral("bundle"), QStringLiteral("--inspect"), trace});
        QCOMPARE(notABundle.exitCode, 5);
        QCOMPARE(notABundle.err, QByteArray("tunevo-cli: " + trace.toUtf8() + " is not a Tunevo support bundle: it is not a zip file\n"));
        QVERIFY(notABundle.out.isEmpty());

        // A bundle that cannot be written fails as any result that cannot.
        const CliRun unwritable = run_({QStringLiteral("--port"), missing, QStringLiteral("bundle"),
                                        m_dir.filePath(QStringLiteral("no/such/folder/b.zip"))});
        QCOMPARE(unwritable.exitCode, 8);
        QVERIFY(unwritable.err.contains("the support bundle could not be written to "));
    }

private:
    // tunevo-cli with a line trace on the test's drive. The drive runs in this
    // process and the command line in its own: on a busy machine the probe's
    // reply can come after its one look, and then no drive is found. Such a
    // run is repeated (up to three times), but only when `found` says the
    // drive was missed and the trace and the drive's record show that every
    // failed attempt was a clean reply that came too late. `arm` sets the
    // drive's faults before each run.
    CliRun cliFindingTheDrive(const QStringList &arguments, const QString &trace, const std::function<void()> &arm,
                              const std::function<bool(const CliRun &)> &found)
    {
        CliRun result;
        for (int round = 1; round <= 3; ++round) {
            m_drive->slave().faults().clear();
            if (arm)
                arm();
            QFile::remove(trace);
            const int before = int(m_drive->records().size());
            result = cli(QStringList {QStringLiteral("--trace"), trace} + arguments);
            if (found(result))
                break;
            const LineRecord record = LineRecord::fromTraceFile(fileBytes(trace));
            const QList<ReplyRecord> replies = m_drive->records().mid(before);
            int failed = 0;
            for (const LineRecord::Attempt &attempt : record.attempts())
                failed += attempt.succeeded() ? 0 : 1;
            if (failed == 0 || record.timingMisses(replies) != failed)
                break;
            qInfo("run %d of %s missed %d replies on a busy machine; again", round, qPrintable(arguments.join(u' ')), failed);
        }
        return result;
    }

    CliRun cli(QStringList arguments)
    {
        return run_(QStringList {QStringLiteral("--port"), m_drive->portPath()} + arguments);
    }

    CliRun run_(const QStringList &arguments)
    {
        QProcess process;
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        process.start(QStringLiteral(TUNEVO_CLI_PROGRAM), arguments);
        loop.exec();
        CliRun result;
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        } else if (process.exitStatus() == QProcess::NormalExit) {
            result.exitCode = process.exitCode();
        }
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<SimulatedDrive> m_drive;
};

QTEST_GUILESS_MAIN(CliHealthTest)
#include "test_cli_health.moc"
