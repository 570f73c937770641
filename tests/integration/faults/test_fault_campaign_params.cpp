/*
 * Runs the parameter window's four commands (Read RAM, Write RAM, Write EEprom, Reset Driver)
 * through the fault campaign, one Operation per command. Each Operation carries a request budget,
 * a per-fault Expectation, a setup that seeds the drive model and opens a ParameterWindow, an act
 * that awaits one window command, an allowedChange predicate for register writes and a verify
 * callback. Every helper finds the window as the first one kept in the cell, so setup must have
 * opened it before act and verify run. The test slots hand each Operation to runRow, which returns
 * failure texts that QVERIFY2 joins into one message. cleanupTestCase publishes the shared
 * FaultMatrix once every row has run.
 */
#include "Campaign.h"
#include "FaultMatrix.h"
#include "params/ParameterSet.h"
#include "params/gui/ParameterWindow.h"
#include "shell/FileDialogs.h"

#include <QAbstractItemModel>
#include <QLabel>
#include <QTableView>
#include <QTest>

namespace {
using O = Expectation::Outcome;

// These texts are compared verbatim with what the window says, so the spelling, the trailing text
// and any full-width punctuation must match exactly.
const QString readDone = QStringLiteral("Read finish successfully!");
// The last character is U+FF01, a full-width exclamation mark rather than an ASCII one.
const QString writeNotice = QStringLiteral("Please read RAM before saving configuration to a file.\uFF01");
const QString writeDone = QStringLiteral("Write drive finish!");
const QString eepromDone = QStringLiteral("Write EEprom action is finished!");
const QString resetDone = QStringLiteral("Reset finish successfully!");

// Both dialogs complete at once with an empty QString and show nothing, so no modal dialog can
// block the event loop while a campaign cell runs.
class NoFileDialogs final : public FileDialogs {
public:
    QCoro::Task<QString> openFile(QWidget *, QString, QString) override { co_return QString(); }
    QCoro::Task<QString> saveFile(QWidget *, QString, QString, QString) override { co_return QString(); }
};

// It holds no state, so every window in every cell can take the same instance by reference.
NoFileDialogs noDialogs;

// Returns null when the cell has kept no window yet, and qobject_cast also gives null when the
// front window is not a ParameterWindow. The helpers below dereference the result without a check,
// so they rely on setup having called openWindow.
ParameterWindow *window(Cell &cell)
{
    if (cell.windows.empty())
        return nullptr;
    return qobject_cast<ParameterWindow *>(cell.windows.front().data());
}

QCoro::Task<> openWindow(Cell &cell)
{
    // The window goes through cell.keep, and window() later finds it as the front of cell.windows.
    auto *w = cell.keep(new ParameterWindow(cell.line.link, cell.appState, cell.line.messages, noDialogs));
    w->show();
    co_return;
}

QString gridValue(Cell &cell, int row)
{
    // The grid is looked up by object name and its column 1 holds the values. The row argument is
    // a parameter row, not a register number.
    const auto *grid = window(cell)->findChild<QTableView *>(QStringLiteral("MSFlexGrid1"));
    return grid->model()->index(row, 1).data().toString();
}

QString label(Cell &cell)
{
    return window(cell)->findChild<QLabel *>(QStringLiteral("Label1"))->text();
}

// registerWord converts the parameter's default into the word the drive stores, and the result is
// dereferenced without a check, so each row's default must convert.
quint16 defaultWord(int row)
{
    const ParameterInfo &parameter = parameterSet()[row];
    return *parameter.registerWord(parameter.defaultValue);
}

// A parameter register that now holds its default, or register 0 holding `kp`.
bool isParameterWrite(int reg, quint16 after, quint16 kp)
{
    // The first row whose register matches decides the result. Row 0 is compared with kp rather
    // than with its default because the commands put a chosen value there: 1234 from the grid for
    // Write RAM, 1000 for Reset Driver. A register that belongs to no parameter returns false.
    for (int row = 0; row < parameterCount; ++row) {
        if (parameterSet()[row].reg == reg)
            return after == (row == 0 ? kp : defaultWord(row));
    }
    return false;
}

// The EEPROM save command writes 1 to register 12.
bool isSaveCommand(int reg, quint16 after)
{
    return reg == 12 && after == 1;
}

// Give-up messages of writeRegister in a run of writes: one per write that
// gave up, as many as the documented attempts bring under each fault (the
// records decide where a split reply's timing did).
void verifyWriteRun(Cell &cell, const Expectation &expected, int writeGiveUps, CellReport &report, QStringList messages,
                    const QString &first, const QString &last)
{
    // The expected first and last messages are removed before the middle of the list is compared.
    // An empty string skips that check. The isEmpty test short-circuits, so takeFirst and takeLast
    // never run on an empty list.
    if (!first.isEmpty()) {
        report.check(!messages.isEmpty() && messages.takeFirst() == first, QStringLiteral("first message: %1").arg(first));
    }
    if (!last.isEmpty()) {
        report.check(!messages.isEmpty() && messages.takeLast() == last, QStringLiteral("last message: %1").arg(last));
    }
    // After first and last are removed, the list must hold exactly writeGiveUps copies of
    // Said::restart and nothing else.
    report.same(messages, repeated(Said::restart, writeGiveUps), QStringLiteral("give-up messages of the writes"));
    // When the outcome is read from the line record, only the messages are checked. The fixed
    // counts below apply only to expectations that are known in advance.
    if (expected.fromRecord)
        return;
    switch (cell.fault) {
    case LineFault::NoReply:
    case LineFault::DamagedAlways:
        // Under these faults every one of the 21 writes gives up.
        report.same(writeGiveUps, 21, QStringLiteral("writes that gave up"));
        break;
    case LineFault::Vanish:
        // The first write still went through; the port's close ends the
        // second and the sequence with it (one give-up, nothing more sent).
        report.same(writeGiveUps, 1, QStringLiteral("writes that gave up"));
        break;
    default:
        report.same(writeGiveUps, 0, QStringLiteral("writes that gave up"));
        break;
    }
}

Operation readRam()
{
    Operation op;
    op.name = QStringLiteral("Read RAM");
    op.exchanges = 21;
    // standardExpectation(fault, 12) below matches this: 12 give-ups for the read as a whole, not
    // 12 for each exchange.
    op.maxRequests = 21 + 11; // one budget of 11 retries for the whole read
    op.expect = [](LineFault fault) { return standardExpectation(fault, 12); };
    op.setup = [](Cell &cell) -> QCoro::Task<> {
        DriveModel &model = cell.line.drive.model();
        // Registers 0 and 79 feed grid rows 0 and 11, which verify reads back. The record checks
        // below use the same pairing.
        model.setRam(0, 1234);
        model.setRam(31, 1030);
        model.setRam(79, 40000);
        co_await openWindow(cell);
    };
    op.act = [](Cell &cell) -> QCoro::Task<> { co_await window(cell)->readRam(); };
    op.verify = [](Cell &cell, const Expectation &expected, CellReport &report) {
        ParameterWindow *w = window(cell);
        report.check(w->isEnabled(), QStringLiteral("window enabled again"));
        // Read RAM leaves this label with a trailing space, and Write RAM leaves it without one.
        // The comparison is exact.
        report.same(label(cell), QStringLiteral("Read/Write "), QStringLiteral("Label1"));
        if (cell.fault == LineFault::Vanish) {
            // The port's close ends Read RAM after the first row, with its one
            // message; a grid only partly read does not count as loaded.
            report.same(cell.ownMessages(),
                        QStringList {QStringLiteral("The port was closed: Read RAM stopped after 1 of 21 parameters; the "
                                                    "other rows show the values from before.")},
                        QStringLiteral("messages"));
            report.same(cell.ownTitles(), QStringList {QStringLiteral("Port closed")}, QStringLiteral("titles"));
            report.check(!w->dataLoaded(), QStringLiteral("grid not counted as loaded"));
            report.same(gridValue(cell, 0), QStringLiteral("1234"), QStringLiteral("row 0"));
            report.same(gridValue(cell, 11), QStringLiteral("0"), QStringLiteral("row 11"));
            return;
        }
        report.check(w->dataLoaded(), QStringLiteral("grid filled"));
        if (expected.success()) {
            report.same(cell.ownMessages(), QStringList {readDone}, QStringLiteral("messages"));
            report.same(cell.ownTitles(), QStringList {QStringLiteral(" Prompt")}, QStringLiteral("titles"));
            report.same(gridValue(cell, 0), QStringLiteral("1234"), QStringLiteral("row 0"));
            report.same(gridValue(cell, 2), QStringLiteral("1.01"), QStringLiteral("row 2"));
            report.same(gridValue(cell, 11), QStringLiteral("40000"), QStringLiteral("row 11"));
        } else {
            report.same(cell.ownMessages(), QStringList {Said::cable}, QStringLiteral("messages"));
            report.same(cell.ownTitles(), QStringList {Said::cableTitle}, QStringLiteral("titles"));
            // After a give-up the link must be idle again so that a later command can use it.
            report.same(cell.line.link.state().linkIdle, true, QStringLiteral("linkIdle"));
            // Rows read before the give-up show the drive's values, the others 0.
            const LineRecord &record = cell.line.record;
            // Whether the record shows a successful request for register 0 decides the expected
            // text. The check then follows what the line actually delivered, not a fixed count.
            report.same(gridValue(cell, 0), record.succeeded(3, 0) ? QStringLiteral("1234") : QStringLiteral("0"),
                        QStringLiteral("row 0"));
            report.same(gridValue(cell, 11), record.succeeded(3, 79) ? QStringLiteral("40000") : QStringLiteral("0"),
                        QStringLiteral("row 11"));
            if (!expected.fromRecord)
                report.same(record.succeeded(3, 0), cell.fault == LineFault::Vanish, QStringLiteral("row 0 read before the give-up"));
        }
    };
    return op;
}

Operation writeRam()
{
    Operation op;
    op.name = QStringLiteral("Write RAM");
    op.exchanges = 21;
    // Each of the 21 writes may use up to 4 attempts.
    op.maxRequests = 21 * 4;
    op.concurrentCells = true; // 21 writes with 50 ms pauses, mostly waiting
    op.expect = [](LineFault fault) {
        Expectation expected = standardExpectation(fault, 4);
        // With every reply damaged, each of the 21 × 4 attempts ends in a receive fault.
        if (fault == LineFault::DamagedAlways)
            expected.receiveFaults = 21 * 4;
        return expected;
    };
    op.setup = [](Cell &cell) -> QCoro::Task<> {
        DriveModel &model = cell.line.drive.model();
        model.setRam(0, 1234);
        co_await openWindow(cell);
        // Reading first fills the grid from the drive, so Write RAM has grid values to send and a
        // load to check against.
        co_await window(cell)->readRam();
        // What the drive holds now differs from the grid: Write RAM puts the grid's values back.
        model.setRam(0, 4321);
        model.setRam(79, 7);
        model.setRam(153, 9);
    };
    op.act = [](Cell &cell) -> QCoro::Task<> { co_await window(cell)->writeRam(); };
    // The kp of 1234 is the value setup put in register 0 before the read, so the grid sends it
    // back there.
    op.allowedChange = [](Cell &, int reg, quint16, quint16 after) { return isParameterWrite(reg, after, 1234); };
    op.verify = [](Cell &cell, const Expectation &expected, CellReport &report) {
        ParameterWindow *w = window(cell);
        const DriveModel &model = cell.line.drive.model();
        report.check(w->isEnabled(), QStringLiteral("window enabled again"));
        report.same(label(cell), QStringLiteral("Read/Write"), QStringLiteral("Label1"));
        if (cell.fault == LineFault::Vanish) {
            // The port's close ends Write RAM at once, with its one message.
            const QStringList own = cell.ownMessages();
            // The notice comes first, so a port close gives exactly two messages: the notice and
            // the close message.
            report.check(own.size() == 2 && own[0] == writeNotice
                             && own[1].startsWith(QStringLiteral("The port was closed: Write RAM stopped after")),
                         QStringLiteral("one message on the port's close"));
            return;
        }
        // The run must open with the read-RAM notice and end with the finish message, with only
        // write give-ups between them.
        verifyWriteRun(cell, expected, expected.giveUps, report, cell.ownMessages(), writeNotice, writeDone);
        if (expected.success()) {
            report.same(model.ram(0), quint16(1234), QStringLiteral("register 0"));
            // These are the values the grid read during setup, before setup overwrote the drive's
            // registers 79 and 153 with 7 and 9.
            report.same(model.ram(79), quint16(2000), QStringLiteral("register 79"));
            report.same(model.ram(153), quint16(1000), QStringLiteral("register 153"));
        }
    };
    return op;
}

// The EEPROM save waits 7 + 1000 ms before its first look and 500 ms after.
Expectation eepromSaveExpectation(LineFault fault)
{
    // Late and Split replies succeed with no give-ups because of the save's long wait. Every other
    // fault falls back to the standard expectation with 12 attempts.
    switch (fault) {
    case LineFault::Late:
        return {O::Success, 0, QStringLiteral("10 ms late is well inside the save's 1007 ms wait: no retry")};
    case LineFault::Split:
        return {O::Success, 0, QStringLiteral("the 8-byte echo in two chunks 16 ms apart is complete long before the "
                                              "first look 1007 ms after the request")};
    default:
        return standardExpectation(fault, 12);
    }
}

Operation writeEeprom()
{
    Operation op;
    op.name = QStringLiteral("Write EEprom");
    // One exchange with up to 12 attempts is the whole budget.
    op.maxRequests = 12;
    op.concurrentCells = true; // a give-up takes 12 attempts of at least 1.5 s
    op.mayStoreEeprom = true;
    op.expect = eepromSaveExpectation;
    op.setup = [](Cell &cell) -> QCoro::Task<> {
        // Register 0 holds 1234 so that a successful save must show the same value in EEPROM
        // register 0.
        cell.line.drive.model().setRam(0, 1234);
        co_await openWindow(cell);
    };
    op.act = [](Cell &cell) -> QCoro::Task<> { co_await window(cell)->writeEeprom(); };
    op.allowedChange = [](Cell &, int reg, quint16, quint16 after) { return isSaveCommand(reg, after); };
    op.verify = [](Cell &cell, const Expectation &expected, CellReport &report) {
        ParameterWindow *w = window(cell);
        report.check(w->isEnabled(), QStringLiteral("window enabled again"));
        report.same(label(cell), QStringLiteral("Read/Write"), QStringLiteral("Label1"));
        if (expected.success()) {
            report.same(cell.ownMessages(), QStringList {eepromDone}, QStringLiteral("messages"));
            // This title ends with the full-width exclamation mark U+FF01.
            report.same(cell.ownTitles(), QStringList {QStringLiteral("Prompt\uFF01")}, QStringLiteral("titles"));
            report.same(cell.line.drive.model().eeprom(0), quint16(1234), QStringLiteral("EEPROM register 0"));
        } else if (cell.fault == LineFault::Vanish) {
            report.same(cell.ownMessages(),
                        QStringList {QStringLiteral("The port was closed: the EEPROM save may not have been carried out.")},
                        QStringLiteral("messages"));
        } else {
            // The window still says it is finished: that message stays after an abandoned save.
            report.same(cell.ownMessages(), (QStringList {Said::cable, eepromDone}), QStringLiteral("messages"));
            report.same(cell.ownTitles(), (QStringList {Said::cableTitle, QStringLiteral("Prompt\uFF01")}), QStringLiteral("titles"));
            report.same(cell.line.link.state().linkIdle, true, QStringLiteral("linkIdle"));
        }
    };
    return op;
}

Operation resetDriver()
{
    Operation op;
    op.name = QStringLiteral("Reset Driver");
    // 22 exchanges: the 21 parameter writes plus the EEPROM save command.
    op.exchanges = 22;
    // Up to 4 attempts for each of the 21 writes and up to 12 for the save.
    op.maxRequests = 21 * 4 + 12;
    op.concurrentCells = true;
    op.mayStoreEeprom = true;
    op.expect = [](LineFault fault) {
        switch (fault) {
        case LineFault::DamagedAlways: return Expectation {O::GiveUp, 21 * 4 + 12, {}};
        case LineFault::Late: return Expectation {O::Success, 0, {}};
        case LineFault::Split:
            return Expectation {O::FromRecord, -1,
                                QStringLiteral("each default is a 7 ms write that gives up unless the load let its split "
                                               "echo arrive whole before the first look, while the EEPROM save's 1007 ms "
                                               "wait lets the split echo complete: a write that gave up means no success message")};
        default: return standardExpectation(fault, 4);
        }
    };
    op.setup = [](Cell &cell) -> QCoro::Task<> {
        DriveModel &model = cell.line.drive.model();
        // Non-default values in registers 0 and 79 make a successful reset visible in the drive
        // model.
        model.setRam(0, 1234);
        model.setRam(79, 7);
        co_await openWindow(cell);
    };
    op.act = [](Cell &cell) -> QCoro::Task<> { co_await window(cell)->resetDriver(); };
    op.allowedChange = [](Cell &, int reg, quint16, quint16 after) {
        // A reset may write defaults, with 1000 in the row-0 register, and may issue the save
        // command. Any other write is refused.
        return isParameterWrite(reg, after, 1000) || isSaveCommand(reg, after);
    };
    op.verify = [](Cell &cell, const Expectation &expected, CellReport &report) {
        ParameterWindow *w = window(cell);
        const DriveModel &model = cell.line.drive.model();
        report.check(w->isEnabled(), QStringLiteral("window enabled again"));
        report.same(label(cell), QStringLiteral("Read/Write "), QStringLiteral("Label1"));
        if (expected.success()) {
            report.same(cell.ownMessages(), QStringList {resetDone}, QStringLiteral("messages"));
            report.same(cell.ownTitles(), QStringList {QStringLiteral("prompt\uFF01")}, QStringLiteral("titles"));
            // Success requires every parameter's default word both in RAM and in EEPROM, so the
            // save must have run after all the writes.
            for (int row = 0; row < parameterCount; ++row) {
                const int reg = parameterSet()[row].reg;
                report.same(model.ram(reg), defaultWord(row), QStringLiteral("register %1").arg(reg));
                report.same(model.eeprom(reg), defaultWord(row), QStringLiteral("EEPROM register %1").arg(reg));
            }
            return;
        }
        if (cell.fault == LineFault::Vanish) {
            // The port's close ends Reset Driver at once, with its one message.
            const QStringList own = cell.ownMessages();
            report.check(own.size() == 1 && own[0].startsWith(QStringLiteral("The port was closed: Reset Driver stopped after")),
                         QStringLiteral("one message on the port's close"));
            return;
        }
        // The save is abandoned too unless its long wait outlasts the fault.
        const bool saveAbandoned = cell.line.record.gaveUp(6, 12);
        if (!expected.fromRecord)
            report.same(saveAbandoned, cell.fault != LineFault::Split, QStringLiteral("EEPROM save abandoned"));
        // An abandoned save produces the final Said::cable message and uses one of the expected
        // give-ups, so it is subtracted. For example, with 22 expected give-ups and an abandoned
        // save, 21 restart messages must come before the cable message.
        verifyWriteRun(cell, expected, expected.giveUps - (saveAbandoned ? 1 : 0), report, cell.ownMessages(), QString(),
                       saveAbandoned ? Said::cable : QString());
        // Whatever the fault did, a failed reset must never report that it finished.
        report.check(!cell.ownMessages().contains(resetDone), QStringLiteral("no success message"));
    };
    return op;
}
} // namespace

// The parameter window's four commands under every fault.
class FaultCampaignParamsTest : public QObject {
    Q_OBJECT
private slots:
    // The matrix gathers results from every row and is published once after the last one.
    void cleanupTestCase() { FaultMatrix::instance().publish(); }

    void readRamCommand() { check(readRam()); }
    void writeRamCommand() { check(writeRam()); }
    void writeEepromCommand() { check(writeEeprom()); }
    void resetDriverCommand() { check(resetDriver()); }

private:
    static void check(const Operation &op)
    {
        // runRow returns one text per failed check. An empty list means the row passed.
        const QStringList failures = runRow(op);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(FaultCampaignParamsTest)
#include "test_fault_campaign_params.moc"
