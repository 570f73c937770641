/*
 * Runs the drive's command-line program against a simulated drive that this process serves on a
 * pseudo-terminal, and checks exit codes, standard output and error, files written, and the words
 * the drive holds in RAM and EEPROM. Each slot starts from a fresh SimulatedDrive made in init().
 * Tests set registers through its DriveModel, queue faults through a FaultInjector and then call
 * cli(). cli() adds --port and a trace file, and repeats a run only when the trace shows it was
 * lost to late replies. run() starts the program in a QProcess and spins a local event loop so the
 * drive keeps answering. runHere() runs a CliRunner in this process when a PortMap is given, and
 * helpers read the drive's request record to tell which registers were written or read.
 */
#include "LineRecord.h"
#include "MotorWinding.h"
#include "SimulatedDrive.h"
#include "cli/CliRunner.h"
#include "cli/Console.h"
#include "cli/ResultOutput.h"
#include "link/PortMap.h"
#include "params/ParameterFile.h"
#include "params/ParameterSet.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <map>
#include <unistd.h>

namespace {
// Outcome of one run. `finished` is false when the program did not end normally, for example when
// it crashed, was killed at the 60 s limit or its tmpfiles could not be made; `exitCode` then
// stays -1.
struct CliRun {
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Reads a whole stdio stream that was written through the same FILE, as runHere() does with its
// tmpfiles.
QByteArray streamBytes(std::FILE *file)
{
    // Buffered output is pushed into the file and the position moved back to its start; without
    // this the read would begin at the end and return nothing.
    std::fflush(file);
    std::rewind(file);
    QByteArray bytes;
    char buffer[4096];
    size_t n = 0;
    // Reads in 4096-byte chunks until fread returns 0, at end of file or on error.
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, qsizetype(n));
    return bytes;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // A file that is absent or cannot be opened gives an empty array, so comparing it with
    // expected bytes fails instead of throwing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The write is checked for its full length, so a short write fails the test.
    QCOMPARE(file.write(bytes), bytes.size());
}

// The 21 lines of a parameter file with the drive's factory values, line
// `changed` (counted from 1) replaced.
QByteArray parameterLines(int changed = 0, const QByteArray &replacement = {})
{
    const QList<QByteArray> lines {
        "Current Loop Proportional Gain= 1000 ", "Current Loop Integral Gain= 200 ", "PeakCurrent= 1 ",
        "MircoStep= 1 ", "Amplitude 1= 0 ", "Phase 1= 0 ", "Amplitude 2= 0 ", "Phase 2= 0 ",
        "Amplitude 3= 128 ", "Phase 3= 128 ", "Idle Current= 50 ", "Idle time= 2000 ",
        "Filtering Enable= 0 ", "Electronic Damp= 1000 ", "Pulse input mode choice= 0 ",
        "Phase Error Detection= 1 ", "active ENA= 1 ", "Alarm Signal= 0 ", "Sensorless Stall Detection= 1 ",
        "resistance= 2 ", "ENA Reset= 1 ",
    };
    QByteArray bytes;
    for (int i = 0; i < lines.size(); ++i)
        bytes += (i + 1 == changed ? replacement : lines[i]) + "\r\n";
    return bytes;
}
} // namespace

// tunevo-cli run as a script runs it, against the simulated drive on a
// pseudo-terminal served by this test (so the drive's registers can be seen).
class CliOnLineTest : public QObject {
    Q_OBJECT
private slots:
    // The drive is made anew for each slot, so every test starts from factory words (register 0 at
    // 1000, register 31 at 1024) and an empty fault queue.
    void init()
    {
        m_drive = std::make_unique<SimulatedDrive>();
        QVERIFY2(m_drive->start(), qPrintable(m_drive->errorText()));
        // Recording keeps every request the drive receives; writtenRegisters() and
        // readRegistersAfterLastWrite() depend on it.
        m_drive->setRecording(true);
        QVERIFY(m_dir.isValid());
    }
    // Destroying the drive between slots keeps records and faults from leaking into the next test.
    void cleanup() { m_drive.reset(); }

    void readGivesWhatTheWindowSaves()
    {
        DriveModel &model = m_drive->model();
        // Registers are set directly in the model, so the values the CLI reads differ from the
        // factory file in four places.
        model.setRam(0, 1234);
        model.setRam(31, 1030);  // 1.0059 A: the window shows 1.01, the file keeps 1.006
        model.setRam(74, 1500);  // 1.4648 ohm: 1.465
        // 40000 is above 32767; read as signed it would be 40000 - 65536 = -25536.
        model.setRam(79, 40000); // unsigned, not -25536

        const QString path = m_dir.filePath(QStringLiteral("drive.ktp"));
        const CliRun toFile = cli({QStringLiteral("read"), QStringLiteral("-o"), path});
        QCOMPARE(toFile.exitCode, 0);
        ParameterValues values = parameterDefaults();
        values[0] = 1234;
        // Register units are 1/1024 of the file value, so word 1030 is 1030 / 1024 = 1.00586,
        // which the file rounds to 1.006.
        values[2] = 1030.0f / 1024.0f;
        values[19] = 1500.0f / 1024.0f;
        values[11] = 40000;
        // The saved file must match ParameterFile::format for the same names and values byte for
        // byte, spacing and CR LF included.
        QCOMPARE(fileBytes(path), ParameterFile::format({parameterNames(), values}));
        QVERIFY(fileBytes(path).startsWith("Current Loop Proportional Gain= 1234 \r\nCurrent Loop Integral Gain= 200 \r\n"
                                           "PeakCurrent= 1.006 \r\n"));
        QVERIFY(fileBytes(path).contains("\r\nresistance= 1.465 \r\n"));

        // Read then diff: nothing differs. Read then write: every register as it was.
        const CliRun diff = cli({QStringLiteral("diff"), path});
        // A diff that finds nothing exits 0 and prints nothing on standard output.
        QCOMPARE(diff.exitCode, 0);
        QVERIFY(diff.out.isEmpty());
        // Every parameter register is noted before the write so each can be compared after it.
        std::map<int, quint16> before;
        for (const ParameterInfo &parameter : parameterSet())
            before[parameter.reg] = model.ram(parameter.reg);
        // Only requests recorded from this index on belong to the write that follows.
        const qsizetype from = m_drive->records().size();
        const CliRun write = cli({QStringLiteral("write"), path});
        QCOMPARE(write.exitCode, 0);
        // A plain write sends all 21 parameters, even those equal to what the drive holds.
        QCOMPARE(writtenRegisters(from).size(), 21);
        for (const ParameterInfo &parameter : parameterSet())
            QCOMPARE(model.ram(parameter.reg), before[parameter.reg]);

        const CliRun toStdout = cli({QStringLiteral("read")});
        QCOMPARE(toStdout.exitCode, 0);
        // Without -o the same bytes go to standard output, so either form can be used to save a
        // set.
        QCOMPARE(toStdout.out, fileBytes(path));

        const CliRun json = cli({QStringLiteral("read"), QStringLiteral("--json")});
        QCOMPARE(json.exitCode, 0);
        // The JSON is matched as text, so its key order and indentation are part of what the test
        // fixes.
        QVERIFY2(json.out.contains("\"name\": \"PeakCurrent\",\n            \"register\": 31,\n            \"value\": 1.006,\n            \"word\": 1030"),
                 json.out.constData());
    }

    void writeRefusesAValueThatDoesNotFitAndSendsNothing()
    {
        DriveModel &model = m_drive->model();
        // Register 0 is given a value unlike both the file's 900 and the factory 1000, so any
        // write that slipped out would show.
        model.setRam(0, 1234);
        const QString path = m_dir.filePath(QStringLiteral("too-big.ktp"));
        // 70 A is 71680 in register units, beyond 16 bits.
        writeFile(path, parameterLines(1, "Current Loop Proportional Gain= 900 ").replace("PeakCurrent= 1 ", "PeakCurrent= 70 "));
        const CliRun run = cli({QStringLiteral("write"), path, QStringLiteral("--eeprom")});
        // Exit 6 is a value out of range; the whole file is checked before anything is sent.
        QCOMPARE(run.exitCode, 6);
        QVERIFY2(run.err.contains("line 3: PeakCurrent= 70 -> 71680 for register 31"), run.err.constData());
        QCOMPARE(model.ram(0), quint16(1234));
        QCOMPARE(model.eeprom(0), quint16(1000));
    }

    void writeStoresAndVerifies()
    {
        DriveModel &model = m_drive->model();
        const QString path = m_dir.filePath(QStringLiteral("bench.ktp"));
        // Worked words: 1.5 A is 1.5 * 1024 = 1536 for register 31 and 0.5 is 512 for register 74.
        // The leading-dot ".5" is accepted as 0.5.
        writeFile(path, parameterLines(3, "PeakCurrent= 1.5 ").replace("Idle time= 2000 ", "Idle time= 40000 ")
                            .replace("resistance= 2 ", "resistance= .5 "));
        const CliRun run = cli({QStringLiteral("write"), path, QStringLiteral("--eeprom"), QStringLiteral("--verify")});
        QCOMPARE(run.exitCode, 0);
        // Standard output carries only the result lines, one per stage, in the order write,
        // verify, save.
        QCOMPARE(run.out, QByteArray("wrote 21 parameters\nverified 21 parameters\nsaved to EEPROM\n"));
        // Register 0 is included as an unchanged parameter, to show a factory value also ends up
        // in both RAM and EEPROM.
        for (const auto &[reg, word] : {std::pair {31, 1536}, std::pair {79, 40000}, std::pair {74, 512}, std::pair {0, 1000}}) {
            QCOMPARE(model.ram(reg), quint16(word));
            QCOMPARE(model.eeprom(reg), quint16(word));
        }
        // Progress goes to standard error as plain lines when it is not a terminal.
        QVERIFY2(run.err.contains("writing parameters: 21 of 21\n"), run.err.constData());
        // No carriage return means no in-place progress line was drawn.
        QVERIFY(!run.err.contains('\r'));
    }

    // A drive that stores less than it was sent and echoes the request as sent:
    // only the read-back shows it, and then nothing may be stored for good.
    void aReadBackThatDiffersStoresNothing()
    {
        DriveModel &model = m_drive->model();
        // The model stores at most 30000 for register 79 while echoing the request as it was sent,
        // so only the read-back can catch it.
        model.clampWrites(79, 30000);
        const QString path = m_dir.filePath(QStringLiteral("clamped.ktp"));
        writeFile(path, parameterLines(3, "PeakCurrent= 1.5 ").replace("Idle time= 2000 ", "Idle time= 40000 "));
        const CliRun run = cli({QStringLiteral("write"), path, QStringLiteral("--eeprom"), QStringLiteral("--verify")});
        // Exit 7 means the drive's values differ from the file.
        QCOMPARE(run.exitCode, 7);
        QVERIFY2(run.err.contains("line 12, register 79 (Idle time): wrote 40000, the drive holds 30000\n"),
                 run.err.constData());
        QVERIFY2(run.err.contains("1 of 21 registers differ; nothing was stored in EEPROM\n"), run.err.constData());
        // The verify and EEPROM lines are missing, since the run stopped after the read-back.
        QCOMPARE(run.out, QByteArray("wrote 21 parameters\n"));
        // RAM holds what was written, clamped where the model clamps, and EEPROM keeps the factory
        // 1024 and 2000.
        QCOMPARE(model.ram(31), quint16(1536));
        QCOMPARE(model.ram(79), quint16(30000));
        QCOMPARE(model.eeprom(31), quint16(1024));
        QCOMPARE(model.eeprom(79), quint16(2000));
    }

    void aValueTheDriveDidNotTakeLeavesEepromAlone()
    {
        DriveModel &model = m_drive->model();
        const QString path = m_dir.filePath(QStringLiteral("half.ktp"));
        writeFile(path, parameterLines(1, "Current Loop Proportional Gain= 900 "));
        const auto arm = [](FaultInjector &faults) {
            // Each queued fault is used by one request in turn: one probe, then the writes for
            // registers 0 and the next two.
            faults.enqueue(Fault::pass().times(4)); // the probe and the first three writes
            // Four faults cover one register write, so the program makes four attempts at a
            // request before it gives up.
            faults.enqueue(Fault::drop().times(4)); // every attempt at the fourth
        };
        const CliRun run = cli({QStringLiteral("write"), path, QStringLiteral("--eeprom"), QStringLiteral("--verify")}, arm);
        // Exit 4 is a communication failure after the drive was found.
        QCOMPARE(run.exitCode, 4);
        QVERIFY2(run.err.contains("EEPROM was left as it was"), run.err.constData());
        // The first write was taken before the failure, so RAM holds 900 while EEPROM keeps the
        // factory 1000.
        QCOMPARE(model.ram(0), quint16(900));
        QCOMPARE(model.eeprom(0), quint16(1000));
        QVERIFY(run.out.isEmpty());
    }

    void eepromAndReset()
    {
        DriveModel &model = m_drive->model();
        // PeakCurrent is raised in RAM only, so the save shows in EEPROM as 1536.
        model.setRam(31, 1536);
        const CliRun save = cli({QStringLiteral("eeprom")});
        QCOMPARE(save.exitCode, 0);
        QCOMPARE(save.out, QByteArray("saved to EEPROM\n"));
        QCOMPARE(model.eeprom(31), quint16(1536));

        const CliRun reset = cli({QStringLiteral("reset")});
        QCOMPARE(reset.exitCode, 0);
        QCOMPARE(reset.out, QByteArray("reset to defaults and saved to EEPROM\n"));
        // Reset brings register 31 back to its default of 1024 in RAM and stores that in EEPROM as
        // well.
        QCOMPARE(model.ram(31), quint16(1024));
        QCOMPARE(model.eeprom(31), quint16(1024));
    }

    // Unlike Reset Driver, the command line stores nothing after a default
    // the drive did not take, and names it.
    void aResetWithADefaultNotTakenStoresNothing()
    {
        DriveModel &model = m_drive->model();
        // Both registers are set away from their defaults in RAM and EEPROM, so any default
        // written or saved can be seen.
        for (const auto &[reg, word] : {std::pair {0, 900}, std::pair {31, 1536}}) {
            model.setRam(reg, quint16(word));
            model.setEeprom(reg, quint16(word));
        }
        const auto arm = [](FaultInjector &faults) {
            faults.enqueue(Fault::pass().times(3));      // the probe and the first two defaults
            // Four exceptions cover every attempt at register 31's default, the third one written.
            faults.enqueue(Fault::exception().times(4)); // every attempt at PeakCurrent
        };
        const CliRun run = cli({QStringLiteral("reset")}, arm);
        QCOMPARE(run.exitCode, 4);
        QVERIFY2(run.err.contains("the drive did not take every default; nothing was stored in EEPROM. Defaults not "
                                  "taken:\n  register 31 (PeakCurrent): default 1\n"),
                 run.err.constData());
        // Register 0's default was taken in RAM before the failure, yet EEPROM keeps 900 because
        // no save followed.
        QCOMPARE(model.ram(0), quint16(1000));
        QCOMPARE(model.eeprom(0), quint16(900));
        QCOMPARE(model.ram(31), quint16(1536));
        QVERIFY(run.out.isEmpty());
    }

    // diff names what differs; write --only-differences writes just that and
    // reads it back, so a drive that keeps less than was sent is named (exit 7)
    // and EEPROM is left alone.
    void diffAndWriteOnlyDifferences()
    {
        DriveModel &model = m_drive->model();
        // Register 79 is capped at 2500, so the file's 3000 can never be held.
        model.clampWrites(79, 2500);
        const QString path = m_dir.filePath(QStringLiteral("three.ktp"));
        writeFile(path, parameterLines(3, "PeakCurrent= 1.5 ").replace("Idle time= 2000 ", "Idle time= 3000 ")
                            .replace("resistance= 2 ", "resistance= .5 "));

        // Records from here on let the test show that diff only reads.
        qsizetype from = m_drive->records().size();
        const CliRun before = cli({QStringLiteral("diff"), path});
        QCOMPARE(before.exitCode, 7);
        // Each difference gives the file line, register and name, then value and word for file and
        // drive.
        QCOMPARE(before.out, QByteArray("line 3, register 31 (PeakCurrent): file 1.5 (1536), drive 1 (1024)\n"
                                        "line 12, register 79 (Idle time): file 3000 (3000), drive 2000 (2000)\n"
                                        "line 20, register 74 (resistance): file 0.5 (512), drive 2 (2048)\n"));
        // The count goes to standard error, keeping standard output to the differences alone.
        QVERIFY2(before.err.contains("3 of 21 parameters differ"), before.err.constData());
        QVERIFY(writtenRegisters(from).isEmpty());

        from = m_drive->records().size();
        const CliRun write = cli({QStringLiteral("write"), path, QStringLiteral("--only-differences"), QStringLiteral("--eeprom")});
        QCOMPARE(write.exitCode, 7);
        // Only the three differing registers are written, named in file order.
        QCOMPARE(write.out, QByteArray("wrote 3 of 21 parameters: PeakCurrent, Idle time, resistance\n"));
        QVERIFY2(write.err.contains("tunevo-cli: after writing, line 12, register 79 (Idle time): file 3000 (3000), drive 2500 (2500)\n"),
                 write.err.constData());
        QVERIFY2(write.err.contains("1 of 21 parameters differ after reading back; EEPROM was left as it was"), write.err.constData());
        // All 21 registers are read back after the three writes.
        QCOMPARE(readRegistersAfterLastWrite(from), parameterRegisters());
        QCOMPARE(writtenRegisters(from), (QSet<int> {31, 79, 74}));
        QCOMPARE(model.ram(31), quint16(1536));
        QCOMPARE(model.ram(74), quint16(512));
        QCOMPARE(model.ram(79), quint16(2500));
        QCOMPARE(model.eeprom(31), quint16(1024));

        const CliRun after = cli({QStringLiteral("diff"), path});
        QCOMPARE(after.exitCode, 7);
        QCOMPARE(after.out, QByteArray("line 12, register 79 (Idle time): file 3000 (3000), drive 2500 (2500)\n"));
        const CliRun json = cli({QStringLiteral("diff"), path, QStringLiteral("--json")});
        QCOMPARE(json.exitCode, 7);
        QVERIFY2(json.out.contains("\"differences\": [\n        {\n            \"drive\": {\n                \"value\": 2500,\n"
                                   "                \"word\": 2500\n            },\n            \"file\": {\n"
                                   "                \"value\": 3000,\n                \"word\": 3000\n            },\n"
                                   "            \"line\": 12,\n            \"name\": \"Idle time\",\n            \"register\": 79\n        }\n    ]"),
                 json.out.constData());

        // A set the drive holds: nothing to write, and the EEPROM save still follows.
        const QString held = m_dir.filePath(QStringLiteral("held.ktp"));
        writeFile(held, fileBytes(path).replace("Idle time= 3000 ", "Idle time= 2500 "));
        const CliRun same = cli({QStringLiteral("diff"), held});
        QCOMPARE(same.exitCode, 0);
        QVERIFY(same.out.isEmpty());
        from = m_drive->records().size();
        const CliRun nothing = cli({QStringLiteral("write"), held, QStringLiteral("--only-differences"), QStringLiteral("--eeprom")});
        QCOMPARE(nothing.exitCode, 0);
        // With nothing to write the EEPROM save still runs, which is why register 31's 1536
        // reaches EEPROM.
        QCOMPARE(nothing.out, QByteArray("0 of 21 parameters differ; nothing written\nsaved to EEPROM\n"));
        // The only write is the one the EEPROM save makes, to register 12.
        QCOMPARE(writtenRegisters(from), QSet<int> {12});
        QCOMPARE(model.eeprom(31), quint16(1536));
    }

    // A write that gives up is named, and the read-back of all 21 registers
    // shows what the drive holds there.
    void writeOnlyDifferencesNamesAWriteNotTaken()
    {
        DriveModel &model = m_drive->model();
        const QString path = m_dir.filePath(QStringLiteral("two.ktp"));
        writeFile(path, parameterLines(3, "PeakCurrent= 1.5 ").replace("Idle time= 2000 ", "Idle time= 3000 "));
        // Bound to the write itself: a retry elsewhere on a busy machine does
        // not move the refusal onto another request.
        const auto arm = [](FaultInjector &faults) {
            // onWrite ties the fault to a write of 1536 to register 31, so retries or probes in
            // between do not use it up.
            faults.enqueue(Fault::exception().times(4).onWrite(31, 1536));   // every attempt at PeakCurrent
        };
        const qsizetype from = m_drive->records().size();
        const CliRun run = cli({QStringLiteral("write"), path, QStringLiteral("--only-differences"), QStringLiteral("--eeprom")}, arm);
        // The refused write gives exit 4, ahead of the 7 the differing read-back would give.
        QCOMPARE(run.exitCode, 4);
        QCOMPARE(run.out, QByteArray("wrote 1 of 21 parameters: Idle time\n"));
        QVERIFY2(run.err.contains("tunevo-cli: line 3, register 31 (PeakCurrent): the drive did not take 1536\n"),
                 run.err.constData());
        QVERIFY2(run.err.contains("tunevo-cli: after writing, line 3, register 31 (PeakCurrent): file 1.5 (1536), drive 1 (1024)\n"),
                 run.err.constData());
        QVERIFY2(run.err.contains("tunevo-cli: the drive did not take 1 of 2 values; 1 of 21 parameters differ after "
                                  "reading back; EEPROM was left as it was\n"),
                 run.err.constData());
        QCOMPARE(readRegistersAfterLastWrite(from), parameterRegisters());
        // Register 31 keeps the factory 1024 and register 79 takes 3000 in RAM, but EEPROM keeps
        // 2000.
        QCOMPARE(model.ram(31), quint16(1024));
        QCOMPARE(model.ram(79), quint16(3000));
        QCOMPARE(model.eeprom(79), quint16(2000));
        // No write to register 12 means no EEPROM save was made.
        QVERIFY(!writtenRegisters(from).contains(12));
    }

    void badFileNamesItsLine()
    {
        const QString path = m_dir.filePath(QStringLiteral("broken.ktp"));
        writeFile(path, parameterLines(5, "Amplitude 1 0"));
        const CliRun run = cli({QStringLiteral("write"), path});
        QCOMPARE(run.exitCode, 5);
        QVERIFY2(run.err.contains("line 5 has no \"=\""), run.err.constData());
        // Register 64 keeps 0, which shows nothing was written.
        QCOMPARE(m_drive->model().ram(64), quint16(0));

        const CliRun missing = cli({QStringLiteral("write"), m_dir.filePath(QStringLiteral("absent.ktp"))});
        // A missing parameter file is the same kind of failure as a broken one, exit 5.
        QCOMPARE(missing.exitCode, 5);
    }

    void noDrive()
    {
        // A persistent fault drops every request, so the probe finds no drive and the run exits 3.
        m_drive->slave().faults().setPersistent(Fault::drop());
        const CliRun silent = cli({QStringLiteral("probe")});
        QCOMPARE(silent.exitCode, 3);
        QVERIFY2(silent.err.contains("Com Not found! Please confirm connection and reconnect!"), silent.err.constData());

        // run() is called directly here, so no --port for the simulated drive is added and the
        // given path is used.
        const CliRun absent = run({QStringLiteral("--port"), m_dir.filePath(QStringLiteral("no-such-port")),
                                   QStringLiteral("read")});
        QCOMPARE(absent.exitCode, 3);
        QVERIFY2(absent.err.contains("does not exist"), absent.err.constData());
        // No drive means nothing at all on standard output.
        QVERIFY(absent.out.isEmpty());
    }

    void communicationFailureAfterTheProbe()
    {
        const auto dropGet = [](FaultInjector &faults) {
            // The probe passes and the four attempts at the one register read are dropped.
            faults.enqueue(Fault::pass());
            faults.enqueue(Fault::drop().times(4));
        };
        const CliRun run = cli({QStringLiteral("get"), QStringLiteral("0")}, dropGet);
        QCOMPARE(run.exitCode, 4);
        QVERIFY2(run.err.contains("Com Error\xEF\xBC\x81: Please check connection and restart\xEF\xBC\x81"), run.err.constData());
        QVERIFY(run.out.isEmpty());

        // A full read that is abandoned (12 failures in all) writes no file.
        const auto dropRead = [](FaultInjector &faults) {
            // After three passes, twelve drops use up the attempts at the next registers, and the
            // read is given up.
            faults.enqueue(Fault::pass().times(3)); // the probe and the first two registers
            faults.enqueue(Fault::drop().times(12));
        };
        const QString path = m_dir.filePath(QStringLiteral("partial.ktp"));
        const CliRun read = cli({QStringLiteral("read"), QStringLiteral("-o"), path}, dropRead);
        QCOMPARE(read.exitCode, 4);
        QVERIFY2(read.err.contains("Com Err\xEF\xBC\x81: Please check if the communication cable or the drive is ok\xEF\xBC\x81"),
                 read.err.constData());
        // An abandoned read leaves no output file behind, not even a partial one.
        QVERIFY(!QFile::exists(path));
    }

    void singleRegisters()
    {
        DriveModel &model = m_drive->model();
        // 65535 is the largest 16-bit word and is accepted; 65536 below is refused with exit 6 and
        // leaves RAM as it was.
        QCOMPARE(cli({QStringLiteral("set"), QStringLiteral("153"), QStringLiteral("65535")}).exitCode, 0);
        QCOMPARE(model.ram(153), quint16(65535));
        QCOMPARE(cli({QStringLiteral("get"), QStringLiteral("153")}).out, QByteArray("65535\n"));

        // The seeded words land in registers 16 and 17 (0x0018 is 24), and the rest of the ten are
        // 0.
        model.seedFaultHistory({0x0001, 0x0018});
        // "16,10" asks for ten registers from 16, so output lines run from register 16 to 25, one
        // "register value" pair each.
        const CliRun history = cli({QStringLiteral("get"), QStringLiteral("16,10")});
        QCOMPARE(history.exitCode, 0);
        QVERIFY(history.out.startsWith("16 1\n17 24\n18 0\n"));
        QVERIFY(history.out.endsWith("25 0\n"));

        const CliRun tooBig = cli({QStringLiteral("set"), QStringLiteral("153"), QStringLiteral("65536")});
        QCOMPARE(tooBig.exitCode, 6);
        QCOMPARE(model.ram(153), quint16(65535));
    }

    void faultHistoryByName()
    {
        DriveModel &model = m_drive->model();
        // Four words are seeded into registers 16 to 19; records are named by the bits the program
        // knows.
        model.seedFaultHistory({0x0001, 0x0018, 0x0100, 0x0020});
        const CliRun history = cli({QStringLiteral("errors")});
        QCOMPARE(history.exitCode, 0);
        QVERIFY2(history.out.startsWith("record 0 (register 16): OverCurrent\n"
                                        "record 1 (register 17): PhaseErr, Stall\n"
                                        "record 2 (register 18): none\n"
                                        "record 3 (register 19): none\n"),
                 history.out.constData());
        QVERIFY(history.out.endsWith("record 9 (register 25): none\n"));

        const CliRun json = cli({QStringLiteral("errors"), QStringLiteral("--json")});
        QCOMPARE(json.exitCode, 0);
        // In JSON each record lists its names as an array next to the raw word.
        QVERIFY2(json.out.contains("\"PhaseErr\",\n                \"Stall\""), json.out.constData());
        QVERIFY(json.out.contains("\"word\": 24"));

        const CliRun cleared = cli({QStringLiteral("errors"), QStringLiteral("--clear")});
        QCOMPARE(cleared.exitCode, 0);
        QVERIFY(cleared.out.startsWith("record 0 (register 16): none\nrecord 1 (register 17): none\n"));
        // After --clear all ten history registers read 0 in the model.
        for (int reg = 16; reg <= 25; ++reg)
            QCOMPARE(model.ram(reg), quint16(0));
    }

    void aClearThatFailsOrWhoseReadBackFails()
    {
        DriveModel &model = m_drive->model();
        model.seedFaultHistory({0x0001});
        const auto refuseClear = [](FaultInjector &faults) {
            // The probe passes, then five exceptions cover the attempts at clearing.
            faults.enqueue(Fault::pass());
            faults.enqueue(Fault::exception().times(5));
        };
        const CliRun refused = cli({QStringLiteral("errors"), QStringLiteral("--clear")}, refuseClear);
        QCOMPARE(refused.exitCode, 4);
        QVERIFY2(refused.err.contains("tunevo-cli: the fault history was not cleared\n"), refused.err.constData());
        // The history keeps its first record, since the clear was never taken.
        QCOMPARE(model.ram(16), quint16(1));
        QVERIFY(refused.out.isEmpty());

        const auto dropReadBack = [](FaultInjector &faults) {
            // Here the clear is taken and only the reads after it are dropped, so the message says
            // the clear was confirmed.
            faults.enqueue(Fault::pass().times(2)); // the probe and the clearing
            faults.enqueue(Fault::drop().times(5));
        };
        const CliRun unread = cli({QStringLiteral("errors"), QStringLiteral("--clear")}, dropReadBack);
        QCOMPARE(unread.exitCode, 4);
        QVERIFY2(unread.err.contains("tunevo-cli: the drive confirmed that the fault history was cleared; only reading "
                                     "it back failed\n"),
                 unread.err.constData());
        // The model shows the history cleared even though the run failed on reading it back.
        QCOMPARE(model.ram(16), quint16(0));
        QVERIFY(unread.out.isEmpty());
    }

    // A result that cannot be written fails the run (8) and says why: a
    // script never takes a missing or cut-off result for success.
    void aResultThatCannotBeWrittenFails()
    {
        // The folder does not exist, so the file cannot be opened and the run exits 8.
        const QString noFolder = m_dir.filePath(QStringLiteral("absent/drive.ktp"));
        const CliRun toFile = cli({QStringLiteral("read"), QStringLiteral("-o"), noFolder});
        QCOMPARE(toFile.exitCode, 8);
        QVERIFY2(toFile.err.contains("tunevo-cli: the parameters were not saved to " + noFolder.toUtf8()),
                 toFile.err.constData());

        // Three ways of sending a result to standard output: a parameter file with "-o -", JSON,
        // and register values.
        for (const QStringList &arguments : {QStringList {"read", "-o", "-"}, QStringList {"read", "--json"},
                                             QStringList {"get", "16,10"}}) {
            const CliRun full = cli(arguments, {}, [](QProcess &process) {
                // Writes to /dev/full fail with ENOSPC, whose text is "No space left on device".
                process.setStandardOutputFile(QStringLiteral("/dev/full"));
            });
            QCOMPARE(full.exitCode, 8);
            QVERIFY2(full.err.contains("tunevo-cli: the result could not be written to standard output: No space left "
                                       "on device\n"),
                     full.err.constData());
        }

        // A reader that went away before the result came, and a standard output closed from the start.
        const struct {
            void (*modifyChild)();
            const char *failure;
        } gone[] = {
            {[] {
                 // The write end of a new pipe becomes standard output and both original ends are
                 // closed, so no reader remains and writes fail with a broken pipe.
                 int ends[2];
                 if (::pipe(ends) == 0) {
                     ::dup2(ends[1], STDOUT_FILENO);
                     ::close(ends[0]);
                     ::close(ends[1]);
                 }
             },
             "Broken pipe"},
            {[] { ::close(STDOUT_FILENO); }, "it is closed"},
        };
        for (const auto &output : gone) {
            const CliRun closed = cli({QStringLiteral("read"), QStringLiteral("-o"), QStringLiteral("-")}, {},
                                      [&output](QProcess &process) { process.setChildProcessModifier(output.modifyChild); });
            QCOMPARE(closed.exitCode, 8);
            QVERIFY2(closed.err.contains(QByteArray("tunevo-cli: the result could not be written to standard output: ")
                                         + output.failure + '\n'),
                     closed.err.constData());
        }

        // -o - is standard output.
        const CliRun toStdout = cli({QStringLiteral("read"), QStringLiteral("-o"), QStringLiteral("-")});
        QCOMPARE(toStdout.exitCode, 0);
        QVERIFY(toStdout.out.startsWith("Current Loop Proportional Gain= 1000 \r\n"));
        // "-" names standard output, so no file called "-" appears in the current directory.
        QVERIFY(!QFile::exists(QStringLiteral("-")));
    }

    void stepTestWithGivenGains()
    {
        DriveModel &model = m_drive->model();
        const QString csv = m_dir.filePath(QStringLiteral("step.csv"));
        // Gains and test current are given on the command line; the CSV receives the sampled
        // current.
        const CliRun step = cli({QStringLiteral("step"), QStringLiteral("--kp"), QStringLiteral("800"), QStringLiteral("--ki"),
                                 QStringLiteral("150"), QStringLiteral("--current"), QStringLiteral("1.5"),
                                 QStringLiteral("--csv"), csv});
        QCOMPARE(step.exitCode, 0);
        QCOMPARE(model.ram(0), quint16(800));
        QCOMPARE(model.ram(1), quint16(150));
        // 1.5 A is written as 1.5 * 1024 = 1536 to register 4.
        QCOMPARE(model.ram(4), quint16(1536));
        QCOMPARE(model.ram(2), quint16(0)); // test mode left at the end
        QVERIFY2(step.out.startsWith("Kp 800, Ki 150, test current 1.5 A\nfinal level: "), step.out.constData());
        QVERIFY(step.out.contains("\nrise 10-90 %: "));
        const QList<QByteArray> lines = fileBytes(csv).split('\n');
        QCOMPARE(lines.first(), QByteArray("sample,amperes"));
        // 202 parts: the header, 200 sample lines numbered 0 to 199, and the empty piece split()
        // leaves after the final newline.
        QCOMPARE(lines.size(), 1 + 200 + 1); // header, samples, the empty rest after the last line end
        QVERIFY(lines.at(200).startsWith("199,"));

        // Gains not given stay as the drive holds them.
        const CliRun again = cli({QStringLiteral("step"), QStringLiteral("--current"), QStringLiteral("1")});
        QCOMPARE(again.exitCode, 0);
        // The gains reported are the 800 and 150 left in RAM by the first step test.
        QVERIFY2(again.out.startsWith("Kp 800, Ki 150, test current 1 A\n"), again.out.constData());
        // 1 A is written as 1024.
        QCOMPARE(model.ram(4), quint16(1024));
    }

    // tune prints a line per candidate with its verdict and the chosen gains last; the
    // starting gains go back unless --keep.
    void tuneChoosesGainsAndRestoresUnlessKept()
    {
        DriveModel &model = m_drive->model();
        // The winding is fitted to the model so the tests have a plant to respond with.
        MotorWinding {0.5, 0.001}.fit(model);
        // A candidate line is matched in full: rise, overshoot and settling may each be "not
        // measured" or "not settled", and the verdict ends the line.
        const QRegularExpression candidate(QStringLiteral(
            "^Kp \\d+, Ki \\d+: rise ([0-9.]+ samples|not measured), overshoot ([0-9.]+ %|not measured), "
            "settling (\\d+ samples|not settled), error -?[0-9.]+ A: (meets the target|rings|overshoot .+|ends .+)$"));
        const CliRun tune = cli({QStringLiteral("tune"), QStringLiteral("--max-tests"), QStringLiteral("6")});
        QCOMPARE(tune.exitCode, 0);
        // The last line holds the chosen gains, so it is taken off before the rest is checked.
        QList<QByteArray> lines = tune.out.trimmed().split('\n');
        const QByteArray chosen = lines.takeLast();
        // Besides the candidates: the model fitted to the captures, the gains designed on it, changes of plan,
        // the rule the choice followed and a gain limit that bounded it.
        bool modelShown = false;
        int candidates = 0;
        QList<QByteArray> rules;
        for (const QByteArray &line : lines) {
            modelShown = modelShown || line.startsWith("model: time constant ");
            if (line.startsWith("rule: "))
                rules << line;
            // Lines of these kinds are skipped; every other line must match the candidate pattern
            // and counts as one.
            if (line.startsWith("model: ") || line.startsWith("designed: Kp ") || line.startsWith("note: ")
                || line.startsWith("rule: ") || line.startsWith("limit: "))
                continue;
            QVERIFY2(candidate.match(QString::fromUtf8(line)).hasMatch(), line.constData());
            ++candidates;
        }
        QVERIFY(modelShown);
        // --max-tests 6 bounds the candidates tried, and at least one is always tried.
        QVERIFY(candidates >= 1 && candidates <= 6);
        QCOMPARE(rules, QList<QByteArray> {"rule: the gains that meet the target with overshoot at most 3.3 % come first; "
                                           "among them the soonest settling within 2 % (ties within 2 samples or 10 %), "
                                           "then the shortest rise"});
        QVERIFY2(chosen.startsWith("chosen: Kp "), chosen.constData());
        // Without --keep the starting gains 1000 and 200 are written back.
        QCOMPARE(model.ram(0), quint16(1000));
        QCOMPARE(model.ram(1), quint16(200));
        QCOMPARE(model.ram(2), quint16(0)); // test mode left at the end
        QVERIFY(tune.err.contains("the starting gains (Kp 1000, Ki 200) are back"));

        // --json: one object a line, the result last.
        const CliRun json = cli({QStringLiteral("tune"), QStringLiteral("--max-tests"), QStringLiteral("6"), QStringLiteral("--json")});
        QCOMPARE(json.exitCode, 0);
        const QList<QByteArray> objects = json.out.trimmed().split('\n');
        for (const QByteArray &line : objects)
            QVERIFY2(QJsonDocument::fromJson(line).isObject(), line.constData());
        // The last JSON line holds the result object, with the chosen gains, the rule, a limit and
        // whether the drive was restored.
        const QJsonObject result = QJsonDocument::fromJson(objects.last()).object().value(QStringLiteral("result")).toObject();
        QCOMPARE(result.value(QStringLiteral("drive")).toString(), QStringLiteral("restored"));
        QVERIFY(result.value(QStringLiteral("chosen")).toObject().contains(QStringLiteral("kp")));
        QVERIFY(result.value(QStringLiteral("rule")).toString().startsWith(QStringLiteral("the gains that meet the target")));
        QVERIFY(result.contains(QStringLiteral("limit")));
        const QJsonObject first = QJsonDocument::fromJson(objects.first()).object();
        QCOMPARE(first.value(QStringLiteral("candidate")).toInt(), 1);
        QVERIFY(first.contains(QStringLiteral("verdict")) && first.contains(QStringLiteral("reason")));

        const CliRun kept = cli({QStringLiteral("tune"), QStringLiteral("--max-tests"), QStringLiteral("6"), QStringLiteral("--keep")});
        QCOMPARE(kept.exitCode, 0);
        const QByteArray keptChosen = kept.out.trimmed().split('\n').last();
        // With --keep the chosen gains stay in RAM, and EEPROM keeps the factory 1000.
        QCOMPARE(keptChosen, QStringLiteral("chosen: Kp %1, Ki %2").arg(model.ram(0)).arg(model.ram(1)).toUtf8());
        QCOMPARE(model.eeprom(0), quint16(1000));
    }

    void autotuneReportsTheDrivesGains()
    {
        DriveModel &model = m_drive->model();
        const CliRun tune = cli({QStringLiteral("autotune")});
        QCOMPARE(tune.exitCode, 0);
        // Standard output is exactly the gains the drive holds after the run, in registers 0 and
        // 1.
        QCOMPARE(tune.out, QStringLiteral("Kp %1, Ki %2\n").arg(model.ram(0)).arg(model.ram(1)).toUtf8());
        QVERIFY(!tune.err.contains("will be closed"));
        // The gains differ from the factory 1000, so the drive set its own rather than leaving
        // them.
        QVERIFY(model.ram(0) != 1000); // the drive chose its own gains
    }

    void traceShowsTheProbeAndRefusesAnExistingFile()
    {
        const QString path = m_dir.filePath(QStringLiteral("probe.trace"));
        const CliRun probe = cli({QStringLiteral("--trace"), path, QStringLiteral("probe")});
        QCOMPARE(probe.exitCode, 0);
        const QByteArray trace = fileBytes(path);
        // The trace logs each sent (TX) and received (RX) frame as hex bytes on its own line.
        QVERIFY2(trace.contains(" TX 01 03 00 00 00 01 84 0A\n"), trace.constData());
        QVERIFY2(trace.contains(" RX 01 03 02 03 E8 B8 FA\n"), trace.constData());
        QVERIFY2(trace.contains(" attempt 1: "), trace.constData());
        // The trace file is left writable by its owner.
        QVERIFY(QFile(path).permissions() & QFile::WriteOwner);

        const CliRun again = cli({QStringLiteral("--trace"), path, QStringLiteral("set"), QStringLiteral("0"),
                                  QStringLiteral("5")});
        // An existing trace file is refused with exit 5 before the drive is touched.
        QCOMPARE(again.exitCode, 5);
        QVERIFY2(again.err.contains("already exists"), again.err.constData());
        // The refused run neither changed the trace nor wrote register 0.
        QCOMPARE(fileBytes(path), trace);
        QCOMPARE(m_drive->model().ram(0), quint16(1000));
    }

    // The trace is created only once the command line has passed its checks,
    // so the same command line runs once the file is mended.
    void traceComesAfterTheChecks()
    {
        const QString trace = m_dir.filePath(QStringLiteral("write.trace"));
        const QString path = m_dir.filePath(QStringLiteral("mended.ktp"));
        writeFile(path, parameterLines(5, "Amplitude 1 0"));
        const QStringList arguments {QStringLiteral("--trace"), trace, QStringLiteral("write"), path};
        // The broken file fails the checks, and no trace file is made.
        QCOMPARE(cli(arguments).exitCode, 5);
        QVERIFY(!QFile::exists(trace));

        writeFile(path, parameterLines());
        const CliRun mended = cli(arguments);
        QCOMPARE(mended.exitCode, 0);
        // With the file mended the same arguments run and the trace shows the first parameter
        // write.
        QVERIFY2(fileBytes(trace).contains(" TX 01 06 00 00 03 E8 "), fileBytes(trace).constData());

        const QString noFolder = m_dir.filePath(QStringLiteral("absent/probe.trace"));
        const CliRun refused = cli({QStringLiteral("--trace"), noFolder, QStringLiteral("probe")});
        QCOMPARE(refused.exitCode, 5);
        // The message names both the trace path and the missing folder, and exit 5 comes before
        // any port is opened.
        QVERIFY2(refused.err.contains("tunevo-cli: --trace: " + noFolder.toUtf8() + " cannot be created: the folder "
                                      + m_dir.filePath(QStringLiteral("absent")).toUtf8() + " does not exist\n"),
                 refused.err.constData());
    }

    // --com N opens the N-th serial device the system reports.
    void comNumberOpensItsMappedDevice()
    {
        // A map built from one device makes COM1 that device, so COM2 has no entry.
        const PortMap ports = PortMap::fromDevices({m_drive->portPath()});
        // Passing `ports` makes cli() use runHere(), since a PortMap only reaches a runner in this
        // process.
        const CliRun found = cli({QStringLiteral("--com"), QStringLiteral("1"), QStringLiteral("probe")}, {}, {}, &ports);
        QCOMPARE(found.exitCode, 0);
        QCOMPARE(found.out, ("drive found on " + m_drive->portPath() + "\n").toUtf8());

        const QString trace = m_dir.filePath(QStringLiteral("com2.trace"));
        const CliRun unmapped = cli({QStringLiteral("--trace"), trace, QStringLiteral("--com"), QStringLiteral("2"),
                                     QStringLiteral("probe")}, {}, {}, &ports);
        QCOMPARE(unmapped.exitCode, 3);
        QVERIFY2(unmapped.err.contains("tunevo-cli: COM2 is not mapped to a serial device on this system\n"),
                 unmapped.err.constData());
        // A COM number that maps to nothing gives exit 3 and no trace.
        QVERIFY(!QFile::exists(trace));
    }

    // Rows run the program directly with no --port; an empty expected text matches any output.
    void helpAndUsage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("stdoutHas");
        QTest::addColumn<QByteArray>("stderrHas");
        // The general help lists exit codes; its line for 3 is matched.
        QTest::newRow("help") << QStringList {"--help"} << 0 << QByteArray("  3  no drive") << QByteArray();
        QTest::newRow("command help") << QStringList {"write", "--help"} << 0 << QByteArray("--verify") << QByteArray();
        QTest::newRow("no command") << QStringList {"--simulate"} << 2 << QByteArray() << QByteArray("no command given");
        QTest::newRow("value out of range") << QStringList {"--simulate", "set", "0", "70000"} << 6 << QByteArray()
                                            << QByteArray("70000");
    }
    void helpAndUsage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, stdoutHas);
        QFETCH(QByteArray, stderrHas);
        const CliRun result = run(arguments);
        QCOMPARE(result.exitCode, exitCode);
        QVERIFY(result.out.contains(stdoutHas));
        QVERIFY2(result.err.contains(stderrHas), result.err.constData());
    }

    void simulatedDriveInProcess()
    {
        // With --simulate the program makes its own drive, so the test's drive is not used.
        const CliRun probe = run({QStringLiteral("--simulate"), QStringLiteral("probe")});
        QCOMPARE(probe.exitCode, 0);
        QVERIFY(probe.out.startsWith("drive found on "));
    }

private:
    // Registers the drive received writes for since its record held `from` entries.
    // Registers read after the last write since `from`.
    QSet<int> readRegistersAfterLastWrite(qsizetype from) const
    {
        // The set is emptied at each write, so it ends up holding only the registers read after
        // the last write.
        QSet<int> registers;
        for (const ReplyRecord &record : m_drive->records().mid(from)) {
            // Only 8-byte requests are decoded: single reads and writes; any other length is
            // skipped.
            if (record.request.size() != 8)
                continue;
            // The register is the big-endian pair of bytes 2 and 3.
            const int reg = quint8(record.request[2]) << 8 | quint8(record.request[3]);
            // Byte 1 is 6 for the writes counted in writtenRegisters() and 3 for reads.
            if (quint8(record.request[1]) == 6)
                registers.clear();
            else if (quint8(record.request[1]) == 3)
                registers << reg;
        }
        return registers;
    }

    // The registers of all 21 parameters, to compare with what was read back.
    static QSet<int> parameterRegisters()
    {
        QSet<int> registers;
        for (const ParameterInfo &parameter : parameterSet())
            registers << parameter.reg;
        return registers;
    }

    // Registers of every 6-type request since `from`, each counted once, whatever the value sent
    // or how many attempts it took.
    QSet<int> writtenRegisters(qsizetype from) const
    {
        QSet<int> registers;
        for (const ReplyRecord &record : m_drive->records().mid(from)) {
            if (record.request.size() == 8 && quint8(record.request[1]) == 6)
                registers << (quint8(record.request[2]) << 8 | quint8(record.request[3]));
        }
        return registers;
    }

    // tunevo-cli on the test's drive; this test's event loop serves the drive
    // meanwhile. The drive runs in this process and the command line in its
    // own: on a busy machine a reply can come after the command's last look,
    // and the documented give-up follows (no drive, a failed exchange). Such
    // a run is repeated, but only when its line trace and the drive's record
    // show that every failed attempt was a clean reply that came too late.
    // `arm` sets the drive's faults before each run, so a repeated run meets them as the first did.
    // `prepare` sets up the process (its standard output); with `ports` the
    // command line runs in this process and resolves --com against them.
    CliRun cli(QStringList arguments, const std::function<void(FaultInjector &)> &arm = {},
               const std::function<void(QProcess &)> &prepare = {}, const PortMap *ports = nullptr)
    {
        // With --com the device comes from the port map, so --port is not added; otherwise --port
        // points at the test's pseudo-terminal.
        if (!arguments.contains(QStringLiteral("--com"))) {
            arguments.prepend(m_drive->portPath());
            arguments.prepend(QStringLiteral("--port"));
        }
        // Each round goes through runHere() when a port map is given, else through run() with
        // `prepare`.
        const auto once = [&](const QStringList &given) { return ports ? runHere(given, *ports) : run(given, prepare); };
        // A trace the test names is judged the same way; the run that made it
        // gave up, so it goes before the run is repeated.
        const qsizetype traceAt = arguments.indexOf(QStringLiteral("--trace"));
        // A --trace with no path after it counts as no trace, and the test then adds its own.
        const QString givenTrace = traceAt >= 0 && traceAt + 1 < arguments.size() ? arguments[traceAt + 1] : QString();
        CliRun result;
        // At most five rounds; the result of the last one is returned whatever it was.
        for (int round = 1; round <= 5; ++round) {
            if (arm) {
                // Faults are cleared and queued again, so a repeated run meets the same faults as
                // the first, not the leftovers.
                m_drive->slave().faults().clear();
                arm(m_drive->slave().faults());
            }
            QString trace = givenTrace;
            QStringList given = arguments;
            if (trace.isEmpty()) {
                // m_runs gives each unnamed trace its own file, since the program refuses an
                // existing trace.
                trace = m_dir.filePath(QStringLiteral("run-%1.trace").arg(++m_runs));
                given = QStringList {QStringLiteral("--trace"), trace} + arguments;
            } else if (round > 1) {
                // The earlier round made the named trace; it must go, or the program would refuse
                // it with exit 5.
                QFile::remove(trace);
            }
            // Records from here on are the drive's side of this round.
            const int before = int(m_drive->records().size());
            result = once(given);
            // The drive frames what the command line sent last before it ended.
            QTest::qWait(50);
            // Only exit 3 (no drive) and exit 4 (failed exchange) can come from late replies; any
            // other code is final.
            if (result.exitCode != 3 && result.exitCode != 4)
                break;
            const LineRecord record = LineRecord::fromTraceFile(fileBytes(trace));
            const QList<ReplyRecord> replies = m_drive->records().mid(before);
            int failed = 0;
            for (const LineRecord::Attempt &attempt : record.attempts())
                failed += attempt.succeeded() ? 0 : 1;
            // A round is repeated only when some attempts failed and every one of them matches a
            // reply the drive framed too late; a real fault stops the loop.
            if (failed == 0 || record.timingMisses(replies) != failed)
                break;
            qInfo("run %d of %s missed %d replies on a busy machine; again", round,
                  qPrintable(arguments.join(u' ')), failed);
        }
        return result;
    }

    CliRun run(const QStringList &arguments, const std::function<void(QProcess &)> &prepare = {})
    {
        // `prepare` runs before start(), so output redirection and a child modifier take effect.
        QProcess process;
        if (prepare)
            prepare(process);
        // The event loop, not waitForFinished, is used so this process keeps serving the drive
        // while the program runs.
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        // The 60 s limit stops a hung run; the process is then killed and counted as not finished.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        process.start(QStringLiteral(TUNEVO_CLI_PROGRAM), arguments);
        loop.exec();
        CliRun result;
        // A crash or a kill counts as not finished, so its exit code is not trusted.
        result.finished = process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit;
        if (!result.finished) {
            process.kill();
            process.waitForFinished();
        }
        result.exitCode = result.finished ? process.exitCode() : -1;
        // Output is read after the process ends, so every byte it wrote is included.
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

    // The command line's runner in this process, its output caught in files.
    CliRun runHere(const QStringList &arguments, const PortMap &ports)
    {
        CliRun result;
        // Output and errors go to tmpfiles; if either cannot be made, the result stays unfinished
        // with exit code -1.
        std::FILE *out = std::tmpfile();
        std::FILE *err = std::tmpfile();
        if (out && err) {
            Console console(err, false);
            ResultOutput output(out);
            // The runner gets the parsed arguments and the map that --com is resolved against.
            CliRunner runner(parseCommandLine(arguments), console, output);
            runner.setPortMap(ports);
            // QCoro::waitFor runs the coroutine to its end and returns the exit code.
            result.exitCode = QCoro::waitFor(runner.run());
            result.finished = true;
            // Both streams are read while still open; streamBytes() flushes them first.
            result.out = streamBytes(out);
            result.err = streamBytes(err);
        }
        if (out)
            std::fclose(out);
        if (err)
            std::fclose(err);
        return result;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<SimulatedDrive> m_drive;
    // Counts runs without a named trace, so their trace files never collide.
    int m_runs = 0;
};

QTEST_GUILESS_MAIN(CliOnLineTest)
#include "test_cli_on_line.moc"
