/*
 * Lays out a fixed grid of 160 indicators in twips: ten record columns of sixteen rows each. An
 * ActivityGate orders three actions on it. Load reads the history and starts the blink timer.
 * Clear All clears the history and reads it again in the same port session. Each timer tick runs a
 * blink pass over the first column. Every read or clear uses its own FaultHistoryTransfer, which
 * is told that the window reports port closes itself. A failed read disables the window and stops
 * the timer.
 */
#include "errortrace/gui/ErrorTraceWindow.h"

#include "errortrace/ClockTimer.h"
#include "errortrace/ErrorTraceTexts.h"
#include "errortrace/FaultHistoryTransfer.h"
#include "errortrace/gui/FaultIndicator.h"
#include "link/DriveLink.h"
#include "link/Messages.h"
#include "shell/ActivityGate.h"
#include "shell/AppState.h"
#include "shell/ProgramFocusMove.h"
#include "shell/Twips.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace {
// Each record column reserves sixteen rows, one per bit of a record word, though only six fault
// kinds use them.
constexpr int rowsPerRecord = 16;
constexpr int indicatorTwips = 255;
// Column geometry: record k starts at 1200 + 480k twips, so record 9 starts at 5520.
constexpr int firstColumnLeft = 1200;
constexpr int columnPitch = 480;
constexpr int titleLeft = 60;
constexpr int titleWidth = 1080;
constexpr int headingTop = 120;
constexpr int gridRight = 5760;

// Rows 0-4 stand in the window (2 hidden); the rest lie below its client area.
int rowTop(int row)
{
    constexpr int visibleTops[] = {480, 840, 1080, 1320, 1800};
    // Rows 5 and above step down 360 twips from 2640, which is below the window's 2550-twip
    // height; for example, row 6 sits at 3000.
    return row < 5 ? visibleTops[row] : 2640 + 360 * (row - 5);
}

const QColor headingColor(0x80, 0xFF, 0xFF);
const QColor clearAllColor(0xFF, 0xC0, 0x80);

QLabel *makeLabel(const QString &name, const QString &text, const QRect &geometry, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

void makeLine(const QString &name, const QRect &geometry, QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(name);
    // A width of 1 gives a vertical line; any other width gives a horizontal one.
    line->setFrameShape(geometry.width() == 1 ? QFrame::VLine : QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setGeometry(geometry);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    line->setPalette(palette);
}
} // namespace

ErrorTraceWindow::ErrorTraceWindow(DriveLink &link, AppState &appState, QWidget *parent)
    : QWidget(parent)
    , m_link(link)
    , m_appState(appState)
{
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(ErrorTraceTexts::windowTitle);
    setFixedSize(twipsSize(5895, 2550));
    move(twipsPoint(4500, 1500)); // the main window's frame takes its place from here
    // The gate must exist before declareActions uses it, and load() comes last because it needs
    // the gate and the timer that buildControls creates.
    m_gate = new ActivityGate(this);
    buildControls();
    declareActions();
    load();
}

void ErrorTraceWindow::declareActions()
{
    using Gate = ActivityGate;
    // Load is declared as a load action whose close requests are refused while it runs.
    Gate::ActionRule load;
    load.name = QStringLiteral("load");
    load.load = true;
    load.close = Gate::CloseWhile::Refuse;
    m_gate->declare(Load, load);

    // A blink pass goes on beside Clear All's waits; Clear All itself runs once at a time.
    Gate::ActionRule clearAll;
    clearAll.name = QStringLiteral("Clear All");
    // A close that comes during Clear All is declared deferred, and the blink pass is the action
    // listed as allowed to run meanwhile.
    clearAll.close = Gate::CloseWhile::Defer;
    clearAll.whileRunning = {{BlinkPass, Gate::Meanwhile::Run}};
    m_gate->declare(ClearAll, clearAll);

    Gate::ActionRule pass;
    pass.name = QStringLiteral("blink pass");
    // The blink pass is declared as not using the drive, and a close cancels it; it may run while
    // Clear All or Load runs.
    pass.drive = false;
    pass.close = Gate::CloseWhile::Cancel;
    pass.whileRunning = {{ClearAll, Gate::Meanwhile::Run}, {Load, Gate::Meanwhile::Run}};
    m_gate->declare(BlinkPass, pass);

    m_gate->bind(m_clearAll, ClearAll);
    m_gate->setDriveHold(&m_link.hold());
    // Once the window has closed, the blink timer stops and the application state no longer counts
    // a child window as open.
    m_gate->setOnClosed([this] {
        m_timer->stop();
        m_appState.childOpen = false;
    });
}

bool ErrorTraceWindow::isBusy() const
{
    return m_gate->closeHeld();
}

bool ErrorTraceWindow::isLoading() const
{
    return m_gate->isRunning(Load);
}

bool ErrorTraceWindow::isPassRunning() const
{
    return m_gate->isRunning(BlinkPass);
}

ErrorTraceWindow::~ErrorTraceWindow() = default;

void ErrorTraceWindow::buildControls()
{
    QFont smallFont = font();
    smallFont.setPointSizeF(8);
    setFont(smallFont);

    for (int column = 0; column <= 9; ++column) {
        QLabel *heading = makeLabel(QStringLiteral("Label2(%1)").arg(column), QString::number(column),
                                    twipsRect(firstColumnLeft + columnPitch * column, headingTop, indicatorTwips,
                                              indicatorTwips),
                                    this);
        heading->setAutoFillBackground(true);
        QPalette palette = heading->palette();
        palette.setColor(QPalette::Window, headingColor);
        heading->setPalette(palette);
    }
    QLabel *counter = makeLabel(QStringLiteral("Label2(10)"), ErrorTraceTexts::errCounter,
                                twipsRect(titleLeft, headingTop, titleWidth, indicatorTwips), this);
    counter->setAutoFillBackground(true);
    QPalette counterPalette = counter->palette();
    counterPalette.setColor(QPalette::Window, headingColor);
    counter->setPalette(counterPalette);

    // Row titles; Label1(5) names the tracking-error row 6.
    const struct {
        int index;
        int row;
    } titles[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 6}};
    for (const auto &title : titles) {
        const FaultKindInfo *kind = FaultKinds::atRow(title.row);
        QLabel *label = makeLabel(QStringLiteral("Label1(%1)").arg(title.index), kind->rowTitle,
                                  twipsRect(titleLeft, rowTop(title.row), titleWidth, indicatorTwips), this);
        label->setFrameShape(QFrame::Box);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::red);
        label->setPalette(palette);
        label->setVisible(kind->shown);
    }

    for (int i = 0; i <= 8; ++i) {
        const int left = 1560 + columnPitch * i;
        // Vertical lines at 1560 + 480i twips fall between neighbouring record columns and run
        // from 120 down to 2160 twips.
        makeLine(QStringLiteral("Line1(%1)").arg(i), QRect(twipsPoint(left, 120), QSize(1, twips(2160 - 120))), this);
    }
    const struct {
        int index;
        int top;
    } rules[] = {{0, 1680}, {1, 1200}, {3, 780}, {4, 420}};
    for (const auto &rule : rules) {
        makeLine(QStringLiteral("Line2(%1)").arg(rule.index),
                 QRect(twipsPoint(titleLeft, rule.top), QSize(twips(gridRight - titleLeft), 1)), this);
    }

    for (int number = 0; number < indicatorCount; ++number) {
        auto *indicator = new FaultIndicator(number, this);
        // For example, number 37 is record 2, row 5: its column starts at 2160 twips and its top
        // at 2640.
        const int record = number / rowsPerRecord;
        const int row = number % rowsPerRecord;
        indicator->setGeometry(
            twipsRect(firstColumnLeft + columnPitch * record, rowTop(row), indicatorTwips, indicatorTwips));
        const FaultKindInfo *kind = FaultKinds::atRow(row);
        // Only rows whose kind is hidden are hidden; unused rows stay visible but lie below the
        // window's client area.
        indicator->setVisible(!kind || kind->shown);
        m_indicators << indicator;
    }

    m_clearAll = new QPushButton(ErrorTraceTexts::clearAll, this);
    m_clearAll->setObjectName(QStringLiteral("Command1(1)"));
    m_clearAll->setAccessibleName(ErrorTraceTexts::clearAll);
    m_clearAll->setGeometry(twipsRect(2820, 2205, 1335, 315));
    QPalette buttonPalette = m_clearAll->palette();
    buttonPalette.setColor(QPalette::Button, clearAllColor);
    m_clearAll->setPalette(buttonPalette);
    // A command started by a click runs on by itself until it ends.
    connect(m_clearAll, &QPushButton::clicked, this, [this] { clearAll(); });

    // The timer runs on the link's clock, the same one the blink waits use.
    m_timer = new ClockTimer(m_link.clock(), this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    connect(m_timer, &ClockTimer::timeout, this, [this] { timerPass(); });
}

void ErrorTraceWindow::showHistory(const FaultHistory &history)
{
    // Only the six kind rows of each column are set; the ten unused rows keep the none state they
    // started with.
    for (int record = 0; record < FaultHistory::recordCount; ++record) {
        for (const FaultKindInfo &kind : FaultKinds::all())
            m_indicators[rowsPerRecord * record + kind.row]->setRecorded(history.record(record).has(kind.kind));
    }
}

QCoro::Task<> ErrorTraceWindow::load()
{
    QPointer<ErrorTraceWindow> self(this);
    // Waits until the gate lets Load start; if no guard comes back, nothing runs.
    std::optional<ActivityGate::Guard> guard = co_await m_gate->beginWhenFree(Load);
    // The self check covers a window deleted during the wait; the same check follows every await
    // below.
    if (!self || !guard)
        co_return;
    FaultHistoryTransfer transfer(m_link);
    // The window shows its own port-close text, so the exchange adds none.
    transfer.setOwnPortCloseMessage();
    m_gate->holdClose(); // busy := true
    const std::optional<FaultHistory> history = co_await transfer.readHistory();
    if (!self)
        co_return;
    // When a port close cut the read, the window is disabled, the blinking stops and the reason is
    // shown.
    if (!history && transfer.portClosed()) {
        Messages &messages = m_link.messages();
        m_gate->fail();
        const ProgramFocusMove programMove;
        setEnabled(false);
        m_timer->stop();
        co_await messages.show(ErrorTraceTexts::readCutByClose, ErrorTraceTexts::portClosedTitle);
        co_return;
    }
    // For any other failure, such as spent attempts, the window is also disabled, but the message
    // came from the link's give-up text.
    if (!history) {
        // The window stays open for nothing but closing; busy stays as it is.
        m_gate->fail();
        const ProgramFocusMove programMove;
        setEnabled(false);
        m_timer->stop();
        co_return;
    }
    showHistory(*history);
    // The first blink pass comes one interval, 200 ms, after the history is shown.
    m_timer->start(blinkIntervalMs);
}

QCoro::Task<> ErrorTraceWindow::clearAll()
{
    QPointer<ErrorTraceWindow> self(this);
    // If the gate returns no guard, this click starts nothing.
    std::optional<ActivityGate::Guard> guard = co_await m_gate->tryBeginWhenFree(ClearAll);
    if (!self || !guard)
        co_return;
    FaultHistoryTransfer transfer(m_link);
    transfer.setOwnPortCloseMessage();
    const bool cleared = co_await transfer.clearHistory();
    if (!self)
        co_return;
    // A failed clear stops the blinking but leaves the indicators and the window enabled; only a
    // port close gets a message from here.
    if (!cleared) {
        m_timer->stop();
        if (transfer.portClosed())
            co_await m_link.messages().show(ErrorTraceTexts::clearCutByClose, ErrorTraceTexts::portClosedTitle);
        co_return;
    }
    co_await reload(transfer);
}

QCoro::Task<> ErrorTraceWindow::reload(FaultHistoryTransfer &transfer)
{
    // As load(), but the read belongs to the clear's port session: after a
    // close it is not sent on a port opened meanwhile.
    QPointer<ErrorTraceWindow> self(this);
    // Waits for any running Load and takes Load's guard while Clear All's guard is still held.
    std::optional<ActivityGate::Guard> guard = co_await m_gate->beginWhenFree(Load);
    if (!self || !guard)
        co_return;
    m_gate->holdClose();
    const std::optional<FaultHistory> history = co_await transfer.readHistory();
    if (!self)
        co_return;
    if (!history) {
        Messages &messages = m_link.messages();
        // Unlike load(), every failed reread disables the window, with a message only when the
        // port closed.
        const bool portClosed = transfer.portClosed();
        m_gate->fail();
        const ProgramFocusMove programMove;
        setEnabled(false);
        m_timer->stop();
        if (portClosed)
            co_await messages.show(ErrorTraceTexts::rereadCutByClose, ErrorTraceTexts::portClosedTitle);
        co_return;
    }
    showHistory(*history);
    m_timer->start(blinkIntervalMs);
}

QCoro::Task<> ErrorTraceWindow::timerPass()
{
    // A tick that comes while a pass still blinks is let go.
    std::optional<ActivityGate::Guard> guard = m_gate->tryBegin(BlinkPass);
    if (!guard)
        co_return;
    QPointer<ErrorTraceWindow> self(this);
    DriveLink &link = m_link;
    m_gate->holdClose(); // busy := true
    // Only indicators 0 to 15, the column of the most recent record, blink, one after another.
    for (int number = 0; number < rowsPerRecord; ++number) {
        FaultIndicator *indicator = m_indicators[number];
        // Only red indicators blink; for example, a record with OverCurrent and Stall gives two
        // 200 ms gaps, so the pass lasts about 400 ms.
        if (indicator->isRecorded()) {
            // The hidden rows take their time too, but stay hidden.
            const bool shown = !indicator->isHidden();
            indicator->hide();
            co_await link.waitMs(blinkIntervalMs);
            if (!self)
                co_return;
            indicator->setVisible(shown);
        }
        // A close lowered busy during the wait: the window goes once the pass has ended.
        if (guard->cancelled()) {
            m_timer->stop();
            co_return;
        }
    }
    m_gate->releaseCloseHold(); // busy := false
    // The next pass comes a full interval after this one, so the last
    // indicator to blink is seen lit again before it goes off once more.
    if (m_timer->isActive())
        m_timer->start(blinkIntervalMs);
}

void ErrorTraceWindow::closeEvent(QCloseEvent *event)
{
    // The gate decides whether this close is refused, deferred or cancels a pass, based on the
    // actions now running.
    m_gate->handleClose(event);
}
