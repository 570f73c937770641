#include "Campaign.h"

#include "FaultMatrix.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QTimer>

namespace {
// Long enough for the slowest documented give-up (Reset Driver: 21 writes
// of 4 attempts, then 12 EEPROM attempts of at least 1.5 s); only a hang reaches it.
constexpr int hangGuardMs = 120000;

struct CellResult {
    LineFault fault;
    QStringList failures;
    // Kept until the row ends: coroutines of the closed windows may still
    // wake up on the link's timers and must find it there.
    std::shared_ptr<Cell> cell;
};

QCoro::Task<CellResult> runCell(const Operation &op, LineFault fault)
{
    CellResult result {fault, {}, std::make_shared<Cell>(fault)};
    Cell *cell = result.cell.get();
    const QString failure = cell->line.start();
    if (!failure.isEmpty()) {
        result.failures << QStringLiteral("the line did not come up: %1").arg(failure);
        co_return result;
    }
    if (op.setup)
        co_await op.setup(*cell);

    DriveModel &model = cell->line.drive.model();
    const bool testModeBefore = model.currentLoop().inTestMode();
    for (int reg = 0; reg < DriveModel::registerCount; ++reg) {
        cell->ramBefore.push_back(model.ram(reg));
        cell->eepromBefore.push_back(model.eeprom(reg));
    }
    cell->line.clearRecords();
    cell->requestsBefore = cell->line.drive.slave().requestsAnswered();
    cell->messagesBefore = int(cell->line.messages.shown.size());
    armLineFault(cell->line.drive.slave().faults(), fault, op.goodRepliesFirst, op.exchanges > 1 ? 1 : 0);
    Expectation expected = op.expect ? op.expect(fault) : standardExpectation(fault, 4);

    QCoro::Task<> task = op.act(*cell);
    const std::function<bool()> taskEnded = [&task] { return task.isReady(); };
    const bool ended = co_await until(taskEnded, hangGuardMs);
    if (!ended) {
        result.failures << QStringLiteral("the operation did not end");
        // Its coroutine still refers to the cell: leave both behind rather than pull them away.
        new std::shared_ptr<Cell>(result.cell);
        co_return result;
    }
    co_await task;

    CellReport report;
    // Judged from what happened on the line: the rules of each attempt hold
    // against the drive's record, and where a reply's timing decided an
    // attempt, the outcome is the one the records show.
    const LineRecord &record = op.ownLink ? cell->cliRecord : cell->line.record;
    const QList<ReplyRecord> &replies = cell->line.drive.records();
    report.failures << record.brokenRules(replies);
    const int timingMisses = record.timingMisses(replies);
    expected.giveUps = record.giveUps();
    if (expected.outcome == Expectation::Outcome::FromRecord
        || (timingMisses > 0 && expected.outcome != Expectation::Outcome::Either)) {
        expected.outcome = expected.giveUps > 0 ? Expectation::Outcome::GiveUp : Expectation::Outcome::Success;
        expected.fromRecord = true;
    }

    const int requests = cell->line.drive.slave().requestsAnswered() - cell->requestsBefore;
    report.check(requests <= op.maxRequests,
                 QStringLiteral("the drive saw %1 requests, the documented attempts allow at most %2").arg(requests).arg(op.maxRequests));
    if (expected.fromRecord) {
        // One box at most per reply the link found damaged or from another sender.
        report.check(cell->receiveFaultBoxes() <= record.receiveFaultsPossible(),
                     QStringLiteral("%1 receive-fault boxes, the record shows %2 damaged or foreign replies")
                         .arg(cell->receiveFaultBoxes()).arg(record.receiveFaultsPossible()));
    } else if (fault == LineFault::DamagedAlways) {
        // Every reply the drive sent back was damaged and shows its box. A request that a loaded
        // machine stretched past the drive's framing silence goes unanswered, so the boxes are
        // counted against the requests answered, and bounded by the documented attempts.
        report.same(cell->receiveFaultBoxes(), requests - op.goodRepliesFirst,
                    QStringLiteral("receive-fault message boxes, one per reply"));
        report.check(cell->receiveFaultBoxes() <= expected.receiveFaults,
                     QStringLiteral("%1 receive-fault boxes, the documented attempts give %2")
                         .arg(cell->receiveFaultBoxes()).arg(expected.receiveFaults));
    } else if (expected.receiveFaults >= 0) {
        report.same(cell->receiveFaultBoxes(), expected.receiveFaults, QStringLiteral("receive-fault message boxes"));
    }
    for (int reg = 0; reg < DriveModel::registerCount; ++reg) {
        // In the step test's mode registers 5-204 read as the captured samples.
        if (reg >= 5 && reg <= 204 && (testModeBefore || model.currentLoop().inTestMode()))
            continue;
        const quint16 before = quint16(cell->ramBefore[size_t(reg)]);
        const quint16 after = model.ram(reg);
        if (before != after && !(op.allowedChange && op.allowedChange(*cell, reg, before, after)))
            report.failures << QStringLiteral("register %1 changed from %2 to %3, which nobody asked for").arg(reg).arg(before).arg(after);
        const quint16 eepromAfter = model.eeprom(reg);
        if (eepromAfter != cell->eepromBefore[size_t(reg)] && !(op.mayStoreEeprom && eepromAfter == after))
            report.failures << QStringLiteral("EEPROM register %1 changed to %2 without a save").arg(reg).arg(eepromAfter);
    }
    op.verify(*cell, expected, report);
    if (!expected.why.isEmpty() && !report.failures.isEmpty())
        report.failures << QStringLiteral("(expected because %1)").arg(expected.why);
    if (expected.fromRecord && !report.failures.isEmpty())
        report.failures << QStringLiteral("(outcome from the records: %1 exchanges gave up, %2 timing misses)")
                               .arg(expected.giveUps).arg(timingMisses);
    result.failures = report.failures;
    cell->closeWindows();
    co_return result;
}

QCoro::Task<QList<CellResult>> runAll(const Operation &op)
{
    QList<CellResult> results;
    if (op.concurrentCells) {
        // Started together: each runs until its first wait, then the next starts.
        std::vector<QCoro::Task<CellResult>> tasks;
        for (LineFault fault : allLineFaults)
            tasks.push_back(runCell(op, fault));
        for (auto &task : tasks)
            results << co_await task;
    } else {
        for (LineFault fault : allLineFaults)
            results << co_await runCell(op, fault);
    }
    co_await pause(500);
    for (CellResult &result : results)
        result.cell.reset();
    co_return results;
}
} // namespace

QStringList Cell::ownMessages() const
{
    QStringList texts;
    for (qsizetype i = messagesBefore; i < line.messages.shown.size(); ++i) {
        if (line.messages.shown[i].text != Said::receiveFault)
            texts << line.messages.shown[i].text;
    }
    return texts;
}

QStringList Cell::ownTitles() const
{
    QStringList titles;
    for (qsizetype i = messagesBefore; i < line.messages.shown.size(); ++i) {
        if (line.messages.shown[i].text != Said::receiveFault)
            titles << line.messages.shown[i].title;
    }
    return titles;
}

int Cell::receiveFaultBoxes() const
{
    int boxes = 0;
    for (qsizetype i = messagesBefore; i < line.messages.shown.size(); ++i) {
        const auto &shown = line.messages.shown[i];
        if (shown.text == Said::receiveFault && shown.title == Said::receiveFaultTitle)
            ++boxes;
    }
    return boxes + seenReceiveFaults;
}

QCoro::Task<bool> until(const std::function<bool()> &done, int limitMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > limitMs)
            co_return false;
        co_await pause(2);
    }
    co_return true;
}

QCoro::Task<> pause(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

Expectation standardExpectation(LineFault fault, int attemptsOfFailingExchange)
{
    using O = Expectation::Outcome;
    switch (fault) {
    case LineFault::NoReply: return {O::GiveUp, 0, {}};
    case LineFault::DamagedOnce: return {O::Success, 1, {}};
    case LineFault::DamagedAlways: return {O::GiveUp, attemptsOfFailingExchange, {}}; // the most boxes
    case LineFault::Late: return {O::Success, 0, {}};
    case LineFault::StrayByte: return {O::Success, 0, {}};
    case LineFault::OtherAddress: return {O::Success, 1, {}};
    case LineFault::Exception: return {O::Success, 0, {}};
    case LineFault::Split:
        return {O::FromRecord, -1,
                QStringLiteral("a reply in 4-byte chunks 16 ms apart is incomplete at a first look 7 ms after the "
                               "request, and a reply that completes only during the 1 ms waiting passes still fails "
                               "its attempt: an attempt succeeds only where the machine's load let the whole reply "
                               "arrive before the first look, as the records show")};
    case LineFault::Vanish: return {O::GiveUp, 0, {}};
    }
    return {};
}

QStringList runRow(const Operation &operation)
{
    const QList<CellResult> results = QCoro::waitFor(runAll(operation));
    QStringList failures;
    for (const CellResult &cell : results) {
        FaultMatrix::instance().record(operation.name, cell.fault, cell.failures.isEmpty());
        for (const QString &failure : cell.failures)
            failures << QStringLiteral("%1 / %2: %3").arg(operation.name, lineFaultName(cell.fault), failure);
    }
    return failures;
}

QStringList repeated(const QString &text, int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << text;
    return list;
}
