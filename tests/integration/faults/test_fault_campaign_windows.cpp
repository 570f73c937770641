/*
 * Runs the current-loop, system configuration and error trace windows' user actions through the
 * fault campaign, one Operation per action. An open coroutine creates the window only once, keeps
 * it in the cell and waits with until() for its loading or handlers to finish. Setup seeds the
 * drive model's registers and usually opens the window; act then works a control (typed text plus
 * Return, a click, a slider value, a window coroutine or close) and waits again. verify branches
 * on success, a vanishing port and other give-ups, comparing the cell's own messages and titles,
 * control texts, the status panel and the drive model. Where timing decides, it reads the line
 * record instead of expecting a fixed answer. Windows are found by type and controls by object
 * name, so those names must match the windows' own objects.
 */
#include "Campaign.h"
#include "FaultMatrix.h"
#include "errortrace/ClockTimer.h"
#include "errortrace/gui/ErrorTraceWindow.h"
#include "errortrace/gui/FaultIndicator.h"
#include "sysconfig/gui/SystemConfigWindow.h"
#include "tuning/gui/CurrentLoopWindow.h"
#include "tuning/gui/StepPlot.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

namespace {
using O = Expectation::Outcome;

// Returns the first kept window that casts to W. Entries are QPointer, so a deleted window yields
// null and is skipped, and the result is null when no window of that type remains.
template <typename W>
W *window(Cell &cell)
{
    for (const QPointer<QWidget> &w : cell.windows) {
        if (auto *typed = qobject_cast<W *>(w.data()))
            return typed;
    }
    return nullptr;
}

template <typename C, typename W>
C *control(W *window, const char *name)
{
    // The template keyword is needed because findChild is a member template called on a dependent
    // type.
    return window->template findChild<C *>(QLatin1String(name));
}

// Give-up of a window's own exchange: its message once.
const QString portClosed = QStringLiteral("Port closed");

// Requires exactly one message and one title, not merely that they appear among others.
void verifyOneGiveUp(Cell &cell, CellReport &report, const QString &text, const QString &title)
{
    report.same(cell.ownMessages(), QStringList {text}, QStringLiteral("messages"));
    report.same(cell.ownTitles(), QStringList {title}, QStringLiteral("titles"));
}

// ---- Form1, the current-loop window: 12 attempts per exchange --------------

Expectation twelveAttempts(LineFault fault)
{
    // Most current-loop exchanges use up to 12 attempts, so these operations share this
    // expectation.
    return standardExpectation(fault, 12);
}

QCoro::Task<> openCurrentLoop(Cell &cell)
{
    // The window is created only when the cell has none. A second call, as from act after
    // loadedCurrentLoop, only waits for the existing window to be idle.
    if (cell.windows.empty()) {
        // childOpen is raised before the window exists. The Auto and close rows check that the
        // window lowers it again.
        cell.appState.childOpen = true;
        auto *w = cell.keep(new CurrentLoopWindow(cell.line.link, cell.appState, cell.line.status, cell.line.messages, cell.tuning));
        w->show();
    }
    auto *w = window<CurrentLoopWindow>(cell);
    // The lambda captures the window pointer, and until resumes once the window reports that it is
    // not busy.
    const std::function<bool()> done = [w] { return !w->isBusy(); };
    co_await until(done);
}

QCoro::Task<> loadedCurrentLoop(Cell &cell)
{
    // The seeds make the load's result visible: Text1(0) should show 1234 and Text1(1) should show
    // 56.
    cell.line.drive.model().setRam(0, 1234);
    cell.line.drive.model().setRam(1, 56);
    co_await openCurrentLoop(cell);
}

QString box(CurrentLoopWindow *w, int index)
{
    // The box's object name is built from the index, such as Text1(2), and a missing box would
    // give a null pointer here.
    return w->findChild<QLineEdit *>(QStringLiteral("Text1(%1)").arg(index))->text();
}

// The state the current-loop window is left in by a failed exchange.
void verifyCurrentLoopFailed(Cell &cell, CellReport &report)
{
    auto *w = window<CurrentLoopWindow>(cell);
    // After a failed exchange the window must both report failure and stay disabled; a disabled
    // window alone is not enough.
    report.check(w->hasFailed() && !w->isEnabled(), QStringLiteral("window disabled for good"));
    report.check(!w->dataSource()->isActive(), QStringLiteral("DataSource stopped"));
    report.same(cell.line.link.state().linkIdle, true, QStringLiteral("linkIdle"));
}

Operation currentLoopLoad()
{
    Operation op;
    op.name = QStringLiteral("current loop: load");
    // Two reads, for the two boxes, with 12 attempts each make up the 24 requests.
    op.exchanges = 2;
    op.maxRequests = 24;
    op.expect = twelveAttempts;
    op.setup = [](Cell &cell) -> QCoro::Task<> {
        cell.line.drive.model().setRam(0, 1234);
        cell.line.drive.model().setRam(1, 56);
        co_return;
    };
    // act is the open itself, so the faults hit the window's initial load.
    op.act = openCurrentLoop;
    op.verify = [](Cell &cell, const Expectation &expected, CellReport &report) {
        auto *w = window<CurrentLoopWindow>(cell);
        if (expected.success()) {
            report.same(cell.ownMessages(), QStringList(), QStringLiteral("messages"));
            report.same(box(w, 0), QStringLiteral("1234"), QStringLiteral("Text1(0)"));
            report.same(box(w, 1), QStringLiteral("56"), QStringLiteral("Text1(1)"));
            report.check(w->isEnabled(), QStringLiteral("window enabled"));
            // The status panel text tells a loaded window, Said::overWindow, from a failed one,
            // Said::busy.
            report.same(cell.line.status.text(), Said::overWindow, QStringLiteral("status panel"));
            return;
        }
        verifyOneGiveUp(cell, report, Said::cable, Said::cableTitle);
        verifyCurrentLoopFailed(cell, report);
        report.same(cell.line.status.text(), Said::busy, QStringLiteral("status panel"));
        // Kp was read before the give-up (with a vanishing port, always).
        const bool kpRead = cell.line.record.succeeded(3, 0);
        report.same(box(w, 0), kpRead ? QStringLiteral("1234") : QString(), QStringLiteral("Text1(0)"));
        if (!expected.fromRecord)
            report.same(kpRead, cell.fault == LineFault::Vanish, QStringLiteral("Kp read before the give-up"));
        // Text1(1) stays empty on every failure path.
        report.same(box(w, 1), QString(), QStringLiteral("Text1(1)"));
    };
    return op;
}

Operation currentLoopEnter()
{
    Operation op;
    op.name = QStringLiteral("current loop: Enter");
    // One write with up to 12 attempts.
    op.maxRequests = 12;
    op.expect = twelveAttempts;
    op.setup = loadedCurrentLoop;
    op.act = [](Cell &cell) -> QCoro::Task<> {
        auto *w = window<CurrentLoopWindow>(cell);
        auto *kp = w->findChild<QLineEdit *>(QStringLiteral("Text1(0)"));
        kp->setText(QStringLiteral("900"));
        // The Return key commits the typed value, and act then waits for the window to become
        // idle.
        QTest::keyClick(kp, Qt::Key_Return);
        const std::function<bool()> done = [w] { return !w->isBusy(); };
        co_await until(done);
    };
    // Only register 0 may change, and only to the typed 900.
    op.allowedChange = [](Cell &, int reg, quint16, quint16 after) { return reg == 0 && after == 900; };
    op.verify = [](Cell &cell, const Expectation &expected, CellReport &report) {
        auto *w = window<CurrentLoopWindow>(cell);
        // The box keeps the typed 900 whether or not the write reached the drive.
        report.same(box(w, 0), QStringLiteral("900"), QStringLiteral("Text1(0)"));
        if (expected.success()) {
            report.same(cell.ownMessages(), QStringList(), QStringLiteral("messages"));
            report.same(cell.line.drive.model().ram(0), quint16(900), QStringLiteral("register 0"));
            report.check(w->isEnabled(), QStringLiteral("window enabled"));
            report.same(cell.line.status.text(), Said::overWindow, QStringLiteral("status panel"));
            return;
        }
        verifyOneGiveUp(cell, report, Said::cable, Said::cableTitle);
        verifyCurrentLoopFailed(cell, report);
    };
    return op;
}

Operation currentLoopStart()
{
    Operation op;
    op.name = QStringLiteral("current loop: Start");
    // Five exchanges of up to 12 attempts each.
    op.exchanges = 5;
    op.maxRequests = 5 * 12;
    op.expect = twelveAttempts;
    op.setup = [](Cell &cell) -> QCoro::Task<> {
        co_await loadedCurrentLoop(cell);
        // Text1(2) is set to 1.5, and verify and allowedChange expect register 4 to receive 1536
        // from it.
        window<CurrentLoopWindow>(cell)->findChild<QLineEdit *>(QStringLiteral("Text1(2)"))->setText(QStringLiteral("1.5"));
    };
    op.act = [](Cell &cell) -> QCoro::Task<> { co_await window<CurrentLoopWindow>(cell)->start(); };
    op.allowedChange = [](Cell &, int reg, quint16, quint16 after) {
        // Start may rewrite register 1 with its loaded 56, write 1536 to register 4 and set
        // register 2 to 1; any other write is refused.
        return (reg == 1 && after == 56) || (reg == 4 && after == 1536) || (reg == 2 && after == 1);
    };
    op.verify = [](Cell &cell, const Expectation &expected, CellReport &report) {
        auto *w = window<CurrentLoopWindow>(cell);
        auto *start = w->findChild<QPushButton *>(QStringLiteral("Command1"));
        DriveModel &model = cell.line.drive.model();
        if (expected.success()) {
            report.same(cell.ownMessages(), QStringList(), QStringLiteral("messages"));
            // A successful step must leave exactly 200 samples in the plot.
            report.same(int(w->plot()->stepResponse().size()), 200, QStringLiteral("samples captured"));
            report.same(model.ram(4), quint16(1536), QStringLiteral("register 4"));
            report.check(model.currentLoop().inTestMode(), QStringLiteral("the drive ran the step"));
            report.check(start->isEnabled() && w->isEnabled(), QStringLiteral("Start enabled again"));
            report.check(w->dataSource()->isActive(), QStringLiteral("DataSource running"));
            report.same(cell.line.status.text(), Said::overWindow, QStringLiteral("status panel"));
            return;
        }
        // A vanished port ends the step test as a closed port does: one word that no capture was read.
        if (cell.fault == LineFault::Vanish)
            verifyOneGiveUp(cell, report,
                            QStringLiteral("The port was closed: the step test ended there and no capture was read. "
                                           "The drive may still be in test mode."),
                            QStringLiteral("Port closed"));
        else
            verifyOneGiveUp(cell, report, Said::restart, Said::restartTitle);
        verifyCurrentLoopFailed(cell, report);
        report.check(!start->isEnabled(), QStringLiteral("Start stays disabled"));
        report.same(cell.line.status.text(), Said::busy, QStringLiteral("status panel"));
        // No partial capture may be left in the plot after a failure.
        report.same(int(w->plot()->stepResponse().size()), 0, QStringLiteral("no capture"));
    };
    return op;
}

// Auto shows this notice both when it succeeds and in the middle of a failed run.
const QString autoNotice = QStringLiteral("Current loop testing interface will be closed!");

QCoro::Task<> waitClosed(CurrentLoopWindow *w)
{
    // Waits until the window is hidden. Auto and close hide it themselves, so act only has to
    // wait.
    const std::function<bool()> done = [w] { return !w->isVisible(); };
    co_await until(done);
}

Operation currentLoopAuto()
{
    Operation op;
    op.name = QStringLiteral("current loop: Auto");
    op.exchanges = 4; // write 97, read 0, read 1, and the close's write of register 2
    // Up to 4 attempts for each of the three Auto exchanges and up to 12 for the close's write.
    op.maxRequests = 4 + 4 + 4 + 12;
    op.expect = [](LineFault fault) {
        Expectation expected = standardExpectation(fault, 4);
        if (fault == LineFault::DamagedAlways)
            expected.receiveFaults = 4 + 4 + 4 + 12;
        return expected;
    };
    op.setup = loadedCurrentLoop;
    op.act = [](Cell &cell) -> QCoro::Task<> {
        auto *w = window<CurrentLoopWindow>(cell);
        co_await w->autoTune();
        co_await waitClosed(w);
    };
    // The drive chooses its gains itself; the command register and the end of the test mode.
    op.allowedChange = [](Cell &, int reg, quint16, quint16 after) {
        return reg == 0 || reg == 1 || (reg == 97 && after == 1) || (reg == 2 && after == 0);
    };
    op.verify = [](Cell &cell, const Expectation &expected, CellReport &report) {
        auto *w = window<CurrentLoopWindow>(cell);
        // The window may already have been deleted after closing, and a null pointer counts as
        // closed.
        report.check(!w || !w->isVisible(), QStringLiteral("the window closed"));
        report.same(cell.appState.childOpen, false, QStringLiteral("childOpen"));
        if (expected.success()) {
            report.same(cell.ownMessages(), QStringList {autoNotice}, QStringLiteral("messages"));
            report.same(cell.ownTitles(), QStringList {QStringLiteral("prompt")}, QStringLiteral("titles"));
            // The drive chooses the gains itself, so the boxes are compared with whatever
            // registers 0 and 1 hold afterwards.
            report.same(box(w, 0), QString::number(cell.line.drive.model().ram(0)), QStringLiteral("Text1(0) shows the drive's Kp"));
            report.same(box(w, 1), QString::number(cell.line.drive.model().ram(1)), QStringLiteral("Text1(1) shows the drive's Ki"));
            return;
        }
        // Auto goes on after each failed transaction; the close then fails with the window's own message.
        const LineRecord &record = cell.line.record;
        // The expected messages are built in run order from the record, one for each step that
        // gave up. With no reply at all, every step gives up: restart, the notice, restart,
        // restart and cable make 5 messages. With a vanishing port the first write went through,
        // so there are 4.
        QStringList failedRun;
        if (record.gaveUp(6, 97))
            failedRun << Said::restart;
        failedRun << autoNotice;
        if (record.gaveUp(3, 0))
            failedRun << Said::restart;
        if (record.gaveUp(3, 1))
            failedRun << Said::restart;
        if (record.gaveUp(6, 2))
            failedRun << Said::cable;
        report.same(cell.ownMessages(), failedRun, QStringLiteral("messages"));
        if (!expected.fromRecord) {
            // With a vanishing port the first write went through; the rest gave up.
            report.same(int(failedRun.size()), cell.fault == LineFault::Vanish ? 4 : 5, QStringLiteral("messages of the failed run"));
        }
        // A failed read leaves the gains as they were.
        report.same(box(w, 0), record.succeeded(3, 0) ? QString::number(cell.line.drive.model().ram(0)) : QStringLiteral("1234"),
                    QStringLiteral("Text1(0)"));
    };
    return op;
}

Operation currentLoopClose()
{
    Operation op;
    op.name = QStringLiteral("current loop: close");
    op.maxRequests = 12;
    // With split replies the outcome comes from the record. Every other fault uses the 12-attempt
    // expectation of the close's single write.
    op.expect = [](LineFault fault) {
        if (fault == LineFault::Split)
            return Expectation {O::FromRecord, -1,
                                QStringLiteral("the register-2 write waits only the short 1 ms wait (at least the reply's wire "
                                               "time): the split echo is late at every attempt the load did not delay past it")};
        return twelveAttempts(fault);
    };
    op.setup = [](Cell &cell) -> QCoro::Task<> {
        co_await loadedCurrentLoop(cell);
        // The drive is in its step test's mode, which the close ends.
        cell.line.drive.model().writeRegister(2, 1);
    };
    op.act = [](Cell &cell) -> QCoro::Task<> {
        auto *w = window<CurrentLoopWindow>(cell);
        // close() starts the register-2 write, and waitClosed resumes only once the window is
        // hidden.
        w->close();
        co_await waitClosed(w);
    };
    op.allowedChange = [](Cell &, int reg, quint16, quint16 after) { return reg == 2 && after == 0; };
    op.verify = [](Cell &cell, const Expectation &expected, CellReport &report) {
        auto *w = window<CurrentLoopWindow>(cell);
        report.check(!w || !w->isVisible(), QStringLiteral("the window closed"));
        report.same(cell.appState.childOpen, false, QStringLiteral("childOpen"));
        // The close must clear this window's windowOpen entry as well as childOpen.
        report.same(bool(cell.appState.windowOpen[AppState::CurrentLoop]), false, QStringLiteral("windowOpen(1)"));
        if (expected.success()) {
            report.same(cell.ownMessages(), QStringList(), QStringLiteral("messages"));
            report.check(!cell.line.drive.model().currentLoop().inTestMode(), QStringLiteral("the drive left its test mode"));
            return;
        }
        verifyOneGiveUp(cell, report, Said::cable, Said::cableTitle);
    };
    return op;
}

// ---- Form3, the system configuration window -------------------------------

QCoro::Task<> openSystemConfig(Cell &cell)
{
    if (cell.windows.empty()) {
        auto *w = cell.keep(new SystemConfigWindow(cell.line.link, cell.appState, cell.line.status, cell.line.messages));
        w->show();
    }
    auto *w = window<SystemConfigWindow>(cell);
    // The load counts as done only when loading has ended and no handler is running, because
    // handlers can still be talking to the drive after loading ends.
    const std::function<bool()> done = [w] { return !w->loading() && w->runningHandlers() == 0; };
    co_await until(done);
}

QCoro::Task<> loadedSystemConfig(Cell &cell)
{
    DriveModel &model = cell.line.drive.model();
    // Register 31 feeds Text1(9) and register 64 feeds Text2(3). Register 149 is set to 1 so that
    // clicking Check2(1) later unchecks it and writes 0.
    model.setRam(31, 8397);
    model.setRam(64, 4200);
    model.setRam(149, 1);
    model.setRam(150, 1);
    co_await openSystemConfig(cell);
}

QCoro::Task<> handlersDone(Cell &cell)
{
    auto *w = window<SystemConfigWindow>(cell);
    // Waits only for handlers because the window has already loaded in setup.
    const std::function<bool()> done = [w] { return w->runningHandlers() == 0; };
    co_await until(done);
}

// The state a final failure leaves: disabled, closing allowed.
void verifySystemConfigFailed(Cell &cell, CellReport &report)
{
    auto *w = window<SystemConfigWindow>(cell);
    // A final failure gives exactly one restart message. The window is then disabled, but closing
    // it must still be allowed.
    verifyOneGiveUp(cell, report, Said::restart, Said::restartTitle);
    report.check(!w->isEnabled(), QStringLiteral("window disabled"));
    report.check(w->closeAllowed(), QStringLiteral("closing allowed"));
}

void verifySystemConfigFine(Cell &cell, CellReport &report)
{
    auto *w = window<SystemConfigWindow>(cell);
    report.same(cell.ownMessages(), QStringList(), QStringLiteral("messages"));
    report.check(w->isEnabled(), QStringLiteral("window enabled"));
    report.check(w->closeAllowed(), QStringLiteral("closing allowed"));
}

Operation systemConfigLoad()
{
    Operation op;
    op.name = QStringLiteral("system config: load");
    op.exchanges = 19; // the documented 18 reads and the pulser's run register
    // Nineteen exchanges with up to 12 attempts each.
    op.maxRequests = 19 * 12;
    op.expect = twelveAttempts;
    op.setup = [](Cell &cell) -> QCoro::Task<> {
        DriveModel &model = cell.line.drive.model();
        // Unlike loadedSystemConfig, register 149 is not seeded here.
        model.setRam(31, 8397);
        model.setRam(64, 4200);
        model.setRam(150, 1);
        co_return;
    };
    op.act = openSystemConfig;
    op.verify = [](Cell &cell, const Expectation &expected, CellReport &report) {
        auto *w = window<SystemConfigWindow>(cell);
        // Both texts are read before the branch because the success and failure paths check them.
        const QString peak = control<QLineEdit>(w, "Text1(9)")->text();
        const QString amp1 = control<QLineEdit>(w, "Text2(3)")->text();
        if (expected.success()) {
            verifySystemConfigFine(cell, report);
            report.same(peak, QStringLiteral("8.20"), QStringLiteral("Text1(9)"));
            report.same(amp1, QStringLiteral("4200"), QStringLiteral("Text2(3)"));
            report.same(control<QCheckBox>(w, "Check2(2)")->text(), QStringLiteral("High-active ENA"), QStringLiteral("Check2(2)"));
            report.same(cell.line.status.text(), Said::overWindow, QStringLiteral("status panel"));
            return;
        }
        if (cell.fault == LineFault::Vanish) {
            // The port's close ends the load with its one message.
            const QStringList own = cell.ownMessages();
            // The message embeds how many registers were read before the close, so only its start
            // and end are compared.
            report.check(own.size() == 1
                             && own[0].startsWith(QStringLiteral("The port was closed: the system configuration was read only in part ("))
                             && own[0].endsWith(QStringLiteral(" of 19 registers); close the window and open it again.")),
                         QStringLiteral("one message on the port's close"));
            report.same(cell.ownTitles(), QStringList {portClosed}, QStringLiteral("titles"));
            report.check(!w->isEnabled(), QStringLiteral("window disabled"));
            report.check(w->closeAllowed(), QStringLiteral("closing allowed"));
        } else {
            verifySystemConfigFailed(cell, report);
        }
        report.same(cell.line.status.text(), Said::busy, QStringLiteral("status panel"));
        // Controls read before the failure show the drive, the others their design state.
        report.same(peak, cell.line.record.succeeded(3, 31) ? QStringLiteral("8.20") : QStringLiteral("3"), QStringLiteral("Text1(9)"));
        // Text1(8) is compared on every failure path and must show its design-time text.
        report.same(control<QLineEdit>(w, "Text1(8)")->text(), QStringLiteral("8"), QStringLiteral("Text1(8)"));
        // On a failed load Check2(2) keeps its design-time caption whatever the drive holds.
        report.same(control<QCheckBox>(w, "Check2(2)")->text(), QStringLiteral("Low-active ENA"), QStringLiteral("Check2(2)"));
    };
    return op;
}

Operation systemConfigNumberBox()
{
    Operation op;
    op.name = QStringLiteral("system config: number box");
    op.exchanges = 2; // the write and its read-back
    op.maxRequests = 24;
    op.expect = twelveAttempts;
    op.setup = loadedSystemConfig;
    op.act = [](Cell &cell) -> QCoro::Task<> {
        // Per allowedChange, this box writes register 78.
        auto *idle = control<QLineEdit>(window<SystemConfigWindow>(cell), "Text1(0)");
        idle->setText(QStringLiteral("42"));
        QTest::keyClick(idle, Qt::Key_Return);
        co_await handlersDone(cell);
    };
    op.allowedChange = [](Cell &, int reg, quint16, quint16 after) { return reg == 78 && after == 42; };
    op.verify = [](Cell &cell, const Expectation &expected, CellReport &report) {
        auto *w = window<SystemConfigWindow>(cell);
        // The box keeps the typed 42 on both paths.
        report.same(control<QLineEdit>(w, "Text1(0)")->text(), QStringLiteral("42"), QStringLiteral("Text1(0)"));
        if (expected.success()) {
            verifySystemConfigFine(cell, report);
            report.same(cell.line.drive.model().ram(78), quint16(42), QStringLiteral("register 78"));
            return;
        }
        verifySystemConfigFailed(cell, report);
    };
    return op;
}

Operation systemConfigSwitch()
{
    Operation op;
    op.name = QStringLiteral("system config: switch");
    op.maxRequests = 12;
    op.expect = twelveAttempts;
    op.setup = loadedSystemConfig;
    op.act = [](Cell &cell) -> QCoro::Task<> {
        // Setup left register 149 at 1, so the click unchecks Check2(1) and its handler writes 0.
        control<QCheckBox>(window<SystemConfigWindow>(cell), "Check2(1)")->click();
        co_await handlersDone(cell);
    };
    op.allowedChange = [](Cell &, int reg, quint16, quint16 after) { return reg == 149 && after == 0; };
    op.verify = [](Cell &cell, const Expectation &expected, CellReport &report) {
        auto *w = window<SystemConfigWindow>(cell);
        // The checkbox stays unchecked even when the write gave up.
        report.check(!control<QCheckBox>(w, "Check2(1)")->isChecked(), QStringLiteral("Check2(1) keeps the user's change"));
        if (expected.success()) {
            verifySystemConfigFine(cell, report);
            report.same(cell.line.drive.model().ram(149), quint16(0), QStringLiteral("register 149"));
            return;
        }
        verifySystemConfigFailed(cell, report);
    };
    return op;
}

// Sliders make 5 attempts and leave closeAllowed alone.
Expectation fiveAttempts(LineFault fault)
{
    return standardExpectation(fault, 5);
}

Operation systemConfigSlider()
{
    Operation op;
    op.name = QStringLiteral("system config: slider");
    op.maxRequests = 5;
    op.expect = fiveAttempts;
    op.setup = loadedSystemConfig;
    op.act = [](Cell &cell) -> QCoro::Task<> {
        // Per allowedChange and verify, the slider writes register 64 and drives Text2(3).
        control<QSlider>(window<SystemConfigWindow>(cell), "Slider1(0)")->setValue(1234);
        co_await handlersDone(cell);
    };
    op.allowedChange = [](Cell &, int reg, quint16, quint16 after) { return reg == 64 && after == 1234; };
    op.verify = [](Cell &cell, const Expectation &expected, CellReport &report) {
        auto *w = window<SystemConfigWindow>(cell);
        // Text2(3) follows the slider on both paths.
        report.same(control<QLineEdit>(w, "Text2(3)")->text(), QStringLiteral("1234"), QStringLiteral("Text2(3)"));
        if (expected.success()) {
            verifySystemConfigFine(cell, report);
            report.same(cell.line.drive.model().ram(64), quint16(1234), QStringLiteral("register 64"));
            return;
        }
        // Unlike verifySystemConfigFailed, closeAllowed is not checked here.
        verifyOneGiveUp(cell, report, Said::restart, Said::restartTitle);
        report.check(!w->isEnabled(), QStringLiteral("window disabled"));
    };
    return op;
}

bool isPulserStartWrite(int reg, quint16 after)
{
    // These are the seven register and value pairs that Start may write. contains compares both
    // parts, so the right register with any other value is refused.
    static const QList<std::pair<int, quint16>> writes {{28, 1}, {26, 1}, {25, 5}, {24, 1000}, {27, 50}, {22, 10}, {9, 1}};
    return writes.contains({reg, after});
}

Operation pulserStart()
{
    Operation op;
    op.name = QStringLiteral("pulser: Start");
    // Seven writes with up to 12 attempts each.
    op.exchanges = 7;
    op.maxRequests = 7 * 12;
    op.expect = twelveAttempts;
    op.setup = loadedSystemConfig;
    op.act = [](Cell &cell) -> QCoro::Task<> {
        control<QPushButton>(window<SystemConfigWindow>(cell), "Command4(0)")->click();
        co_await handlersDone(cell);
    };
    op.allowedChange = [](Cell &, int reg, quint16, quint16 after) { return isPulserStartWrite(reg, after); };
    op.verify = [](Cell &cell, const Expectation &expected, CellReport &report) {
        auto *w = window<SystemConfigWindow>(cell);
        const DriveModel &model = cell.line.drive.model();
        // The buttons follow register 9: Stop only once the drive took 9 <- 1.
        const bool running = model.pulser().running();
        // On both paths the buttons must match whether the model's pulser runs: Stop shown and
        // Start hidden exactly when it runs.
        report.same(!control<QPushButton>(w, "Command4(1)")->isHidden(), running, QStringLiteral("Stop shown"));
        report.same(control<QPushButton>(w, "Command4(0)")->isHidden(), running, QStringLiteral("Start hidden"));
        if (expected.success()) {
            report.check(running, QStringLiteral("Stop shown after a Start that ran"));
            verifySystemConfigFine(cell, report);
            report.check(model.pulser().running(), QStringLiteral("the pulser runs"));
            // After success each of the seven registers must hold the value Start writes to it.
            for (int reg : {28, 26, 25, 24, 27, 22, 9})
                report.check(isPulserStartWrite(reg, model.ram(reg)), QStringLiteral("register %1 written").arg(reg));
            report.same(cell.line.status.text(), Said::overWindow, QStringLiteral("status panel"));
            return;
        }
        verifySystemConfigFailed(cell, report);
        report.check(!model.pulser().running(), QStringLiteral("the pulser was not started"));
        report.same(cell.line.status.text(), Said::busy, QStringLiteral("status panel"));
    };
    return op;
}

Operation pulserStop()
{
    Operation op;
    op.name = QStringLiteral("pulser: Stop");
    // Stop's write, then where it gave up three quiet reads of register 9 to learn what the drive holds.
    op.maxRequests = 12 + 3;
    op.expect = [](LineFault fault) {
        Expectation expected = standardExpectation(fault, 12);
        if (fault == LineFault::DamagedAlways)
            expected.receiveFaults = 12 + 3;
        return expected;
    };
    op.setup = [](Cell &cell) -> QCoro::Task<> {
        co_await loadedSystemConfig(cell);
        // Setup starts the pulser so that Stop has something to stop.
        control<QPushButton>(window<SystemConfigWindow>(cell), "Command4(0)")->click();
        co_await handlersDone(cell);
    };
    op.act = [](Cell &cell) -> QCoro::Task<> {
        control<QPushButton>(window<SystemConfigWindow>(cell), "Command4(1)")->click();
        co_await handlersDone(cell);
    };
    op.allowedChange = [](Cell &, int reg, quint16, quint16 after) { return reg == 9 && after == 0; };
    op.verify = [](Cell &cell, const Expectation &expected, CellReport &report) {
        auto *w = window<SystemConfigWindow>(cell);
        const DriveModel &model = cell.line.drive.model();
        if (expected.success()) {
            report.check(!control<QPushButton>(w, "Command4(0)")->isHidden(), QStringLiteral("Start shown"));
            verifySystemConfigFine(cell, report);
            report.check(!model.pulser().running(), QStringLiteral("the pulser stopped"));
            return;
        }
        // Stop gave up: the window shows what the read-back of register 9 found, or, where none came,
        // says the pulser may still run and keeps Stop.
        const bool readBack = cell.line.record.succeeded(3, 9);
        // The restart message always comes first. The extra message and its title are added only
        // when the read-back of register 9 failed as well.
        QStringList said {Said::restart};
        QStringList titles {Said::restartTitle};
        if (!readBack) {
            said << QStringLiteral("Stop did not reach the drive: the internal pulser may still be running.");
            titles << QStringLiteral("Tunevo");
        }
        report.same(cell.ownMessages(), said, QStringLiteral("messages"));
        report.same(cell.ownTitles(), titles, QStringLiteral("titles"));
        // The window must keep Stop shown when it cannot know the state, or when the read-back
        // found the pulser still running.
        const bool mayRun = !readBack || model.pulser().running();
        report.same(!control<QPushButton>(w, "Command4(1)")->isHidden(), mayRun, QStringLiteral("Stop shown"));
        report.same(control<QPushButton>(w, "Command4(0)")->isHidden(), mayRun, QStringLiteral("Start hidden"));
        report.check(!w->isEnabled(), QStringLiteral("window disabled"));
    };
    return op;
}

Operation pulserSpeed()
{
    Operation op;
    op.name = QStringLiteral("pulser: speed");
    op.maxRequests = 5;
    op.expect = fiveAttempts;
    op.setup = loadedSystemConfig;
    op.act = [](Cell &cell) -> QCoro::Task<> {
        // Per allowedChange and verify, the speed slider writes register 22 and sets Label2's
        // text.
        control<QSlider>(window<SystemConfigWindow>(cell), "Slider4")->setValue(30);
        co_await handlersDone(cell);
    };
    op.allowedChange = [](Cell &, int reg, quint16, quint16 after) { return reg == 22 && after == 30; };
    op.verify = [](Cell &cell, const Expectation &expected, CellReport &report) {
        auto *w = window<SystemConfigWindow>(cell);
        const QString speed = control<QLabel>(w, "Label2")->text();
        if (expected.success()) {
            verifySystemConfigFine(cell, report);
            report.same(cell.line.drive.model().ram(22), quint16(30), QStringLiteral("register 22"));
            report.same(speed, QStringLiteral("30"), QStringLiteral("Label2"));
            return;
        }
        verifyOneGiveUp(cell, report, Said::restart, Said::restartTitle);
        report.check(!w->isEnabled(), QStringLiteral("window disabled"));
        // On failure Label2 keeps its old text instead of following the slider.
        report.same(speed, QStringLiteral("10"), QStringLiteral("Label2 keeps its old text"));
    };
    return op;
}

// ---- Form4, the error trace window: 5 attempts ----------------------------

QList<int> redIndicators(ErrorTraceWindow *w)
{
    // Only an exact 255, 0, 0 fill counts as red, and any other colour is treated as not red.
    QList<int> red;
    for (int n = 0; n < ErrorTraceWindow::indicatorCount; ++n) {
        if (w->indicator(n)->fillColor() == QColor(255, 0, 0))
            red << n;
    }
    return red;
}

QCoro::Task<> openErrorTrace(Cell &cell)
{
    if (cell.windows.empty()) {
        // As with the current-loop window, childOpen is raised before the window is built.
        cell.appState.childOpen = true;
        auto *w = cell.keep(new ErrorTraceWindow(cell.line.link, cell.appState));
        w->show();
    }
    auto *w = window<ErrorTraceWindow>(cell);
    // Waits until the window has finished loading the fault history.
    const std::function<bool()> done = [w] { return !w->isLoading(); };
    co_await until(done);
}

void seedHistory(Cell &cell)
{
    // The seeded history must appear as exactly the indicators listed in seededRed.
    cell.line.drive.model().seedFaultHistory({0x0001, 0x0018});
}

const QList<int> seededRed {0, 19, 20};

Operation errorTraceLoad()
{
    Operation op;
    op.name = QStringLiteral("error trace: load");
    // One read with up to 5 attempts.
    op.maxRequests = 5;
    op.expect = [](LineFault fault) {
        if (fault == LineFault::Split)
            return Expectation {O::FromRecord, -1,
                                QStringLiteral("the 25-byte reply in 4-byte chunks takes 96 ms, far past the 11 ms wait")};
        return fiveAttempts(fault);
    };
    op.setup = [](Cell &cell) -> QCoro::Task<> {
        seedHistory(cell);
        co_return;
    };
    op.act = openErrorTrace;
    op.verify = [](Cell &cell, const Expectation &expected, CellReport &report) {
        auto *w = window<ErrorTraceWindow>(cell);
        if (expected.success()) {
            report.same(cell.ownMessages(), QStringList(), QStringLiteral("messages"));
            report.check(redIndicators(w) == seededRed, QStringLiteral("the seeded history is shown"));
            // A loaded history must leave the window enabled and the blink timer running.
            report.check(w->isEnabled() && w->blinkTimer()->isActive(), QStringLiteral("enabled and blinking"));
            return;
        }
        if (cell.fault == LineFault::Vanish) // the port's close ends the read with its one message
            verifyOneGiveUp(cell, report, QStringLiteral("The port was closed: the fault history was not read."), portClosed);
        else
            verifyOneGiveUp(cell, report, Said::restart, Said::restartTitle);
        report.check(!w->isEnabled(), QStringLiteral("window disabled"));
        report.check(!w->blinkTimer()->isActive(), QStringLiteral("no blinking"));
        // A failed load leaves every indicator green, not the seeded ones.
        report.check(redIndicators(w).isEmpty(), QStringLiteral("all indicators green"));
    };
    return op;
}

Operation errorTraceClearAll()
{
    Operation op;
    op.name = QStringLiteral("error trace: Clear All");
    op.exchanges = 2; // the clear and the reading that follows it
    // Up to 5 attempts for the clear and 5 for the read that follows it.
    op.maxRequests = 5 + 5;
    op.expect = [](LineFault fault) {
        switch (fault) {
        case LineFault::Late:
            return Expectation {O::Success, 0, QStringLiteral("10 ms late is inside the clear's 10 + 120 ms wait")};
        case LineFault::Split:
            return Expectation {O::FromRecord, -1,
                                QStringLiteral("the clear waits 130 ms, so its split echo completes; the reading after it "
                                               "waits 11 ms for a 25-byte reply that takes 96 ms and gives up")};
        default: return fiveAttempts(fault);
        }
    };
    op.setup = [](Cell &cell) -> QCoro::Task<> {
        seedHistory(cell);
        co_await openErrorTrace(cell);
    };
    op.act = [](Cell &cell) -> QCoro::Task<> { co_await window<ErrorTraceWindow>(cell)->clearAll(); };
    // The clear may zero any of registers 16 to 25, and no other write is accepted.
    op.allowedChange = [](Cell &, int reg, quint16, quint16 after) { return reg >= 16 && reg <= 25 && after == 0; };
    op.mayStoreEeprom = true; // the drive keeps its history in both copies and clears both
    op.verify = [](Cell &cell, const Expectation &expected, CellReport &report) {
        auto *w = window<ErrorTraceWindow>(cell);
        const DriveModel &model = cell.line.drive.model();
        if (expected.success()) {
            report.same(cell.ownMessages(), QStringList(), QStringLiteral("messages"));
            report.check(redIndicators(w).isEmpty(), QStringLiteral("all indicators green"));
            report.same(model.ram(16), quint16(0), QStringLiteral("register 16"));
            report.check(w->isEnabled(), QStringLiteral("window enabled"));
            return;
        }
        if (cell.fault == LineFault::Vanish) // the port went after the clear: one message says so
            verifyOneGiveUp(cell, report,
                            QStringLiteral("The port was closed: the fault history was cleared but not read again."),
                            portClosed);
        else
            verifyOneGiveUp(cell, report, Said::restart, Said::restartTitle);
        // The record's entry for register 16 shows whether the clear got through before the read
        // gave up.
        const bool clearedThenReadFailed = cell.line.record.succeeded(6, 16);
        if (!expected.fromRecord)
            report.same(clearedThenReadFailed, cell.fault == LineFault::Vanish, QStringLiteral("cleared before the give-up"));
        if (clearedThenReadFailed) {
            // The clear went through; the reading after it failed like a load.
            report.same(model.ram(16), quint16(0), QStringLiteral("register 16"));
            report.check(!w->isEnabled(), QStringLiteral("window disabled"));
        } else {
            // Whether the drive carried out a clear whose echo was lost is not the window's to know.
            report.check(w->isEnabled(), QStringLiteral("window stays enabled"));
            report.check(redIndicators(w) == seededRed, QStringLiteral("the old indicators stay"));
        }
        // Blinking has stopped on both failure paths.
        report.check(!w->blinkTimer()->isActive(), QStringLiteral("blinking stopped"));
    };
    return op;
}
} // namespace

// The drive windows' operations under every fault.
class FaultCampaignWindowsTest : public QObject {
    Q_OBJECT
private slots:
    // The matrix gathers results from every row and is published once after the last one.
    void cleanupTestCase() { FaultMatrix::instance().publish(); }

    void currentLoopLoadRow() { check(currentLoopLoad()); }
    void currentLoopEnterRow() { check(currentLoopEnter()); }
    void currentLoopStartRow() { check(currentLoopStart()); }
    void currentLoopAutoRow() { check(currentLoopAuto()); }
    void currentLoopCloseRow() { check(currentLoopClose()); }
    void systemConfigLoadRow() { check(systemConfigLoad()); }
    void systemConfigNumberBoxRow() { check(systemConfigNumberBox()); }
    void systemConfigSwitchRow() { check(systemConfigSwitch()); }
    void systemConfigSliderRow() { check(systemConfigSlider()); }
    void pulserStartRow() { check(pulserStart()); }
    void pulserStopRow() { check(pulserStop()); }
    void pulserSpeedRow() { check(pulserSpeed()); }
    void errorTraceLoadRow() { check(errorTraceLoad()); }
    void errorTraceClearAllRow() { check(errorTraceClearAll()); }

private:
    static void check(const Operation &op)
    {
        // runRow returns one text per failed check. An empty list means the row passed.
        const QStringList failures = runRow(op);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(FaultCampaignWindowsTest)
#include "test_fault_campaign_windows.moc"
