/*
 * Runs the link-level rows of the fault campaign: the drive probe, a register read and a register
 * write on the shared link, and the command line's read and write, each under every line fault,
 * plus a repeated check of a late probe reply. For each Operation, setup prepares the drive and
 * the cell, act runs the operation and stores what it observed in cell.seen, and verify compares
 * that with the Expectation the campaign settles. Every row's verdicts go into the FaultMatrix,
 * which is published once after the last test.
 */
#include "Campaign.h"
#include "CliInProcess.h"
#include "FaultMatrix.h"
#include "link/DriveProbe.h"
#include "params/ParameterSet.h"

#include <QFile>
#include <QTest>

namespace {
using O = Expectation::Outcome;

// The drive probe: one attempt, no reply wait, and a drive counts as present
// unless its reply never completes within receiveFrame's 11 waiting passes.
Operation probe()
{
    Operation op;
    op.name = QStringLiteral("probe");
    // The probe makes a single attempt, so any second request the drive answers fails the row.
    op.maxRequests = 1;
    // Faults not listed take the standard outcome with one attempt: no reply and a vanished port
    // give up with no boxes, and a reply from address 2 succeeds with one box.
    op.expect = [](LineFault fault) -> Expectation {
        switch (fault) {
        case LineFault::DamagedOnce:
        case LineFault::DamagedAlways:
            return {O::Success, 1, QStringLiteral("a damaged reply is complete: commErrors stays at or below 10, so a drive is there")};
        case LineFault::Late:
            return {O::Success, 0, QStringLiteral("without a reply wait the waiting passes give the drive its time; 10 ms late is well inside 11 passes")};
        case LineFault::StrayByte:
            return {O::Success, 0, QStringLiteral("more bytes than awaited count one error: a drive is there")};
        case LineFault::Exception:
            return {O::GiveUp, 0, QStringLiteral("the 5-byte exception reply never reaches the 7 awaited bytes: commErrors 12, no drive")};
        case LineFault::Split:
            return {O::Either, 0, QStringLiteral("the second chunk lands about 20 ms after the request, where the 11 passes of 1-2 ms end: "
                                                 "either verdict is documented, as long as it follows commErrors")};
        default:
            return standardExpectation(fault, 1);
        }
    };
    // The port's state is kept only for the failure text: "open", or the port's error text when it
    // has closed.
    op.act = [](Cell &cell) -> QCoro::Task<> {
        const DriveProbe::Outcome outcome = co_await DriveProbe::probe(cell.line.link);
        cell.seen[QStringLiteral("found")] = outcome.found;
        cell.seen[QStringLiteral("commErrors")] = int(outcome.commErrors);
        cell.seen[QStringLiteral("port")] = cell.line.port.isOpen() ? QStringLiteral("open") : cell.line.port.errorText();
    };
    op.verify = [](Cell &cell, const Expectation &expected, CellReport &report) {
        const bool found = cell.seen.value(QStringLiteral("found")).toBool();
        const int commErrors = cell.seen.value(QStringLiteral("commErrors")).toInt();
        // Holds for every fault, Either included: found must match commErrors <= 10. The exception
        // reply, with commErrors 12, must therefore leave found false.
        report.same(found, commErrors <= 10, QStringLiteral("drive found against commErrors %1").arg(commErrors));
        // With Either the verdict itself is not compared, only its agreement with commErrors
        // above.
        if (expected.outcome != O::Either)
            report.same(found, expected.success(), QStringLiteral("drive found (commErrors %1, port %2)").arg(commErrors).arg(cell.seen.value(QStringLiteral("port")).toString()));
        // The probe shows no message box of its own under any fault; receive-fault boxes are left
        // out of ownMessages and are counted by the campaign.
        report.same(cell.ownMessages(), QStringList(), QStringLiteral("messages"));
    };
    return op;
}

// readRegisters and writeRegister: 4 attempts, "Communication Over" on
// success, "Please check connection and restart！" when they are spent.
void verifySharedTransaction(Cell &cell, const Expectation &expected, CellReport &report)
{
    const bool ok = cell.seen.value(QStringLiteral("ok")).toBool();
    report.same(ok, expected.success(), QStringLiteral("transaction succeeded"));
    if (expected.success()) {
        report.same(cell.ownMessages(), QStringList(), QStringLiteral("messages"));
        report.same(cell.line.status.text(), Said::over, QStringLiteral("status panel"));
        // linkIdle was set false in setup: success must leave it so, and a give-up must turn it
        // true and leave the busy text on the status panel.
        report.same(cell.line.link.state().linkIdle, false, QStringLiteral("linkIdle"));
    } else {
        report.same(cell.ownMessages(), QStringList {Said::restart}, QStringLiteral("messages"));
        report.same(cell.ownTitles(), QStringList {Said::restartTitle}, QStringLiteral("titles"));
        report.same(cell.line.status.text(), Said::busy, QStringLiteral("status panel"));
        report.same(cell.line.link.state().linkIdle, true, QStringLiteral("linkIdle"));
    }
}

Operation readRegisters()
{
    Operation op;
    op.name = QStringLiteral("readRegisters");
    op.maxRequests = 4;
    op.setup = [](Cell &cell) -> QCoro::Task<> {
        // 40000 is above 32767, so the check in verify also fails if the word comes back as a
        // signed value.
        cell.line.drive.model().setRam(79, 40000);
        // Cleared before the fault is armed, so verifySharedTransaction can tell whether a give-up
        // set it.
        cell.line.link.state().linkIdle = false;
        co_return;
    };
    op.act = [](Cell &cell) -> QCoro::Task<> {
        const TransactionResult result = co_await cell.line.link.readRegisters(1, 79, 1);
        cell.seen[QStringLiteral("ok")] = result.ok;
        cell.seen[QStringLiteral("word")] = int(result.registerWord());
    };
    op.verify = [](Cell &cell, const Expectation &expected, CellReport &report) {
        verifySharedTransaction(cell, expected, report);
        if (expected.success())
            report.same(cell.seen.value(QStringLiteral("word")).toInt(), 40000, QStringLiteral("value read"));
    };
    return op;
}

Operation writeRegister()
{
    Operation op;
    op.name = QStringLiteral("writeRegister");
    op.maxRequests = 4;
    op.setup = [](Cell &cell) -> QCoro::Task<> {
        cell.line.link.state().linkIdle = false;
        co_return;
    };
    op.act = [](Cell &cell) -> QCoro::Task<> {
        const TransactionResult result = co_await cell.line.link.writeRegister(1, 78, 42);
        cell.seen[QStringLiteral("ok")] = result.ok;
    };
    // Only register 78 may change, and only to 42; any other change in RAM is reported by the
    // campaign.
    op.allowedChange = [](Cell &, int reg, quint16, quint16 after) { return reg == 78 && after == 42; };
    op.verify = [](Cell &cell, const Expectation &expected, CellReport &report) {
        verifySharedTransaction(cell, expected, report);
        if (expected.success())
            report.same(cell.line.drive.model().ram(78), quint16(42), QStringLiteral("register 78"));
    };
    return op;
}

// The command line opens the port itself: the rig's own port lets go of the terminal.
QCoro::Task<> releasePort(Cell &cell)
{
    // Until it is closed the rig's port holds the terminal, and the command line could not open
    // it.
    cell.line.port.close();
    co_return;
}

// The command line's arguments, with its line trace in the cell's scratch
// folder: the record of the command line's own link.
QStringList cliArguments(Cell &cell, QStringList arguments)
{
    // The trace lands in the cell's scratch folder, which is removed with the cell.
    arguments << QStringLiteral("--trace") << cell.cliTracePath();
    return arguments;
}

void takeCliRun(Cell &cell, const CliRun &run)
{
    // When no trace file was written, cliRecord keeps its earlier value and the record checks work
    // on that.
    QFile trace(cell.cliTracePath());
    if (trace.open(QIODevice::ReadOnly))
        cell.cliRecord = LineRecord::fromTraceFile(trace.readAll());
    cell.seen[QStringLiteral("exit")] = run.exitCode;
    cell.seen[QStringLiteral("out")] = run.out;
    cell.seen[QStringLiteral("err")] = run.err;
    // The command line shows the link's message boxes on standard error as "title: text".
    cell.seenReceiveFaults = int(run.err.count((Said::receiveFaultTitle + QStringLiteral(": ") + Said::receiveFault).toUtf8()));
}

// Every command starts with the probe: one attempt without a reply wait. On a
// busy machine its reply can come after its last look, and then "no drive"
// (exit 3) is the documented outcome; the records must show that miss.
bool cliProbeMissed(Cell &cell, CellReport &report)
{
    // Any other exit returns false, so the operation's own checks run. With exit 3 the probe's
    // failed first attempt, at least one timing miss, the probe's message and an empty output are
    // checked here, and true tells verify to stop.
    if (cell.seen.value(QStringLiteral("exit")).toInt() != 3)
        return false;
    const QList<LineRecord::Attempt> &attempts = cell.cliRecord.attempts();
    const bool missed = !attempts.isEmpty() && !attempts.first().succeeded()
        && cell.cliRecord.timingMisses(cell.line.drive.records()) >= 1;
    report.check(missed, QStringLiteral("no drive found, and the records show no timing miss of the probe"));
    report.check(cell.seen.value(QStringLiteral("err")).toByteArray().contains("Com Not found! Please confirm connection and reconnect!"),
                 QStringLiteral("the probe's message"));
    report.same(cell.seen.value(QStringLiteral("out")).toByteArray(), QByteArray(), QStringLiteral("output"));
    return true;
}

// The full read's budget of 11 retries is shared by its 21 exchanges.
Expectation fullReadExpectation(LineFault fault)
{
    // 12 = the failing exchange's first attempt plus all 11 retries: with every reply damaged, the
    // most boxes the read can show.
    return standardExpectation(fault, 12);
}

Operation cliRead()
{
    Operation op;
    op.name = QStringLiteral("CLI read");
    op.exchanges = 21;
    op.goodRepliesFirst = 1; // the probe every command starts with
    op.ownLink = true;
    // 1 probe + 21 first attempts + 11 shared retries = 33 requests at most.
    op.maxRequests = 1 + 21 + 11;
    op.expect = fullReadExpectation;
    op.setup = [](Cell &cell) -> QCoro::Task<> {
        // Register 0 and register 79 are what the output's first line and its idle time line must
        // show on success.
        cell.line.drive.model().setRam(0, 1234);
        cell.line.drive.model().setRam(79, 40000);
        co_await releasePort(cell);
    };
    op.act = [](Cell &cell) -> QCoro::Task<> {
        const QStringList arguments = cliArguments(cell, {QStringLiteral("read"), QStringLiteral("--port"), cell.line.drive.portPath()});
        const CliRun run = co_await runCliInProcess(arguments);
        takeCliRun(cell, run);
    };
    op.verify = [](Cell &cell, const Expectation &expected, CellReport &report) {
        if (cliProbeMissed(cell, report))
            return;
        const QByteArray out = cell.seen.value(QStringLiteral("out")).toByteArray();
        const QByteArray err = cell.seen.value(QStringLiteral("err")).toByteArray();
        if (expected.success()) {
            report.same(cell.seen.value(QStringLiteral("exit")).toInt(), 0, QStringLiteral("exit status"));
            // Only the first 80 bytes go into the failure text.
            report.check(out.startsWith("Current Loop Proportional Gain= 1234 \r\n"), QStringLiteral("output: %1").arg(QString::fromUtf8(out.left(80))));
            report.check(out.contains("\r\nIdle time= 40000 \r\n"), QStringLiteral("idle time in the output"));
            report.check(!err.contains(Said::cable.toUtf8()), QStringLiteral("no give-up message"));
        } else {
            report.same(cell.seen.value(QStringLiteral("exit")).toInt(), 4, QStringLiteral("exit status"));
            report.same(out, QByteArray(), QStringLiteral("output"));
            // A give-up is told exactly once, however many exchanges had run before it.
            report.same(int(err.count(Said::cable.toUtf8())), 1, QStringLiteral("give-up messages on standard error"));
        }
    };
    return op;
}

QByteArray parameterFileWithKp900()
{
    QByteArray bytes;
    const ParameterValues defaults = parameterDefaults();
    const QStringList names = parameterNames();
    for (int row = 0; row < parameterCount; ++row) {
        // Row 0 gets 900 and every other row its default, each written as "name= value " with a CR
        // LF line end.
        const QByteArray value = row == 0 ? QByteArray("900") : QByteArray::number(double(defaults[row]));
        bytes += names[row].toUtf8() + "= " + value + " \r\n";
    }
    return bytes;
}

Operation cliWrite()
{
    Operation op;
    op.name = QStringLiteral("CLI write");
    op.exchanges = 21;
    op.goodRepliesFirst = 1;
    op.ownLink = true;
    // 1 probe + 21 writes of 4 attempts each = 85 requests at most.
    op.maxRequests = 1 + 21 * 4;
    op.expect = [](LineFault fault) {
        Expectation expected = standardExpectation(fault, 4);
        // 21 × 4 = 84 boxes, one per damaged reply.
        if (fault == LineFault::DamagedAlways)
            expected.receiveFaults = 21 * 4; // every write gives up on its own
        return expected;
    };
    op.setup = [](Cell &cell) -> QCoro::Task<> {
        // 7 and 9 differ from 2000 and 1000, the values verify expects after the write, so a write
        // that did not happen shows.
        cell.line.drive.model().setRam(79, 7);
        cell.line.drive.model().setRam(153, 9);
        QFile file(cell.scratch.filePath(QStringLiteral("set.ktp")));
        if (file.open(QIODevice::WriteOnly))
            file.write(parameterFileWithKp900());
        co_await releasePort(cell);
    };
    op.act = [](Cell &cell) -> QCoro::Task<> {
        const QStringList arguments = cliArguments(cell, {QStringLiteral("write"), cell.scratch.filePath(QStringLiteral("set.ktp")),
                                                          QStringLiteral("--port"), cell.line.drive.portPath()});
        const CliRun run = co_await runCliInProcess(arguments);
        takeCliRun(cell, run);
    };
    // A changed register must belong to a parameter and hold 900 for row 0, or that parameter's
    // default as a register word; the first parameter with that register decides, and a register
    // outside the set may not change.
    op.allowedChange = [](Cell &, int reg, quint16, quint16 after) {
        for (int row = 0; row < parameterCount; ++row) {
            const ParameterInfo &parameter = parameterSet()[row];
            if (parameter.reg == reg)
                return after == (row == 0 ? quint16(900) : *parameter.registerWord(parameter.defaultValue));
        }
        return false;
    };
    op.verify = [](Cell &cell, const Expectation &expected, CellReport &report) {
        if (cliProbeMissed(cell, report))
            return;
        const QByteArray out = cell.seen.value(QStringLiteral("out")).toByteArray();
        const QByteArray err = cell.seen.value(QStringLiteral("err")).toByteArray();
        const DriveModel &model = cell.line.drive.model();
        if (expected.success()) {
            report.same(cell.seen.value(QStringLiteral("exit")).toInt(), 0, QStringLiteral("exit status"));
            // On success the output is exactly this one line.
            report.same(out, QByteArray("wrote 21 parameters\n"), QStringLiteral("output"));
            report.same(model.ram(0), quint16(900), QStringLiteral("register 0"));
            report.same(model.ram(79), quint16(2000), QStringLiteral("register 79"));
            report.same(model.ram(153), quint16(1000), QStringLiteral("register 153"));
        } else {
            report.same(cell.seen.value(QStringLiteral("exit")).toInt(), 4, QStringLiteral("exit status"));
            report.same(out, QByteArray(), QStringLiteral("output"));
            // On a give-up the command exits 4, prints nothing, and tells the failure and the
            // give-up message on standard error.
            report.check(err.contains("the drive did not take every value"), QStringLiteral("the failure is told"));
            report.check(err.contains(Said::restart.toUtf8()), QStringLiteral("the give-up message is shown"));
        }
    };
    return op;
}
} // namespace

// The drive link's own operations and the command line's, under every fault.
class FaultCampaignLinkTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once after every test, so the published matrix holds all five rows.
    void cleanupTestCase() { FaultMatrix::instance().publish(); }

    void driveProbe() { check(probe()); }
    void sharedReadRegisters() { check(readRegisters()); }
    void sharedWriteRegister() { check(writeRegister()); }
    void commandLineRead() { check(cliRead()); }
    void commandLineWrite() { check(cliWrite()); }

    // A late reply lands while the link looks at the port: the look takes the bytes, and the read
    // the event loop then makes finds nothing, which Qt reports like a device that is gone. The
    // port must stay open; repeated because the two only sometimes meet.
    void aReadThatFindsNothingKeepsThePortOpen()
    {
        // A rig of its own outside the campaign: no cell, no matrix entry.
        DriveOnLine line;
        const QString failure = line.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // Each round clears the records, so attempts() holds only this round's probe, and queues a
        // fresh one-shot 10 ms delay.
        for (int round = 0; round < 60; ++round) {
            line.clearRecords();
            line.drive.slave().faults().enqueue(Fault::delay(10));
            // waitFor blocks the test until the probe ends, running the event loop that also
            // serves the drive.
            const DriveProbe::Outcome outcome = QCoro::waitFor(DriveProbe::probe(line.link));
            QVERIFY2(line.port.isOpen(), qPrintable(QStringLiteral("round %1: %2").arg(round).arg(line.port.errorText())));
            // A drive is found unless no look of the probe saw its whole reply (a busy machine can delay it past them).
            QCOMPARE(line.record.attempts().size(), 1);
            QCOMPARE(outcome.found, line.record.attempts().first().completeAtSomeLook());
        }
    }

private:
    // runRow blocks until all nine cells of the row have ended; their failures are joined into one
    // message, one line each.
    static void check(const Operation &op)
    {
        const QStringList failures = runRow(op);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }
};

// QTEST_MAIN creates the application object and event loop, which the drive and the link need.
QTEST_MAIN(FaultCampaignLinkTest)
#include "test_fault_campaign_link.moc"
