#include "tuning/gui/CurrentLoopWindow.h"

#include "link/DriveLink.h"
#include "link/LinkTexts.h"
#include "link/StatusText.h"
#include "params/Numbers.h"
#include "shell/AccessibleReadout.h"
#include "shell/AppState.h"
#include "shell/ChildWindowFrame.h"
#include "shell/DocumentedFonts.h"
#include "shell/ProgramFocusMove.h"
#include "shell/Twips.h"
#include "tuning/StepMetrics.h"
#include "tuning/TuningTexts.h"
#include "tuning/TuningValues.h"
#include "tuning/gui/CaptureExport.h"
#include "tuning/gui/StepPlot.h"
#include "tuning/gui/StepPlotAxes.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

namespace {
constexpr int dataSourceIntervalMs = 100;
constexpr int keyBackspace = 8;
constexpr int keyEnter = 13;
constexpr int keyPoint = 46;

// The character code a key types, as the boxes judge keys; -1 for keys that
// type nothing (arrows, Delete, Home) and for Tab, which moves the focus:
// those work as usual.
int typedCode(const QKeyEvent *key)
{
    switch (key->key()) {
    case Qt::Key_Backspace: return keyBackspace;
    case Qt::Key_Return:
    case Qt::Key_Enter: return keyEnter;
    case Qt::Key_Delete:
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return -1;
    default: break;
    }
    const QString text = key->text();
    return text.isEmpty() ? -1 : int(text.at(0).unicode());
}

bool goesIntoBox(int code)
{
    return code == keyBackspace || code == keyPoint || (code >= '0' && code <= '9');
}
} // namespace

CurrentLoopWindow::CurrentLoopWindow(DriveLink &link, AppState &appState, StatusText &status, Messages &messages,
                                     TuningValues &values, QWidget *parent)
    : QWidget(parent)
    , m_link(link)
    , m_appState(appState)
    , m_status(status)
    , m_messages(messages)
    , m_values(values)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(TuningTexts::windowTitle);
    setFixedSize(twipsSize(8715, 5475));
    move(twipsPoint(3500, 500));
    m_gate = new ActivityGate(this);
    buildControls();
    declareActions();
    m_appState.windowOpen[AppState::CurrentLoop] = true;
    load();
}

void CurrentLoopWindow::declareActions()
{
    using Gate = ActivityGate;
    const auto rule = [](const char *name, Gate::CloseWhile close, std::map<Gate::Action, Gate::Meanwhile> table) {
        Gate::ActionRule r;
        r.name = QLatin1String(name);
        r.close = close;
        r.whileRunning = std::move(table);
        r.otherwise = Gate::Meanwhile::Refuse;
        return r;
    };
    Gate::ActionRule load = rule("load", Gate::CloseWhile::Defer, {});
    load.load = true;
    m_gate->declare(Load, load);
    // A gain entered while Start or another entry runs is written after it,
    // so the box never keeps a value the drive does not hold; during Auto the
    // boxes are read-only (Auto shows the drive's own gains and closes).
    const std::map<Gate::Action, Gate::Meanwhile> afterOthers {{Start, Gate::Meanwhile::Queue},
                                                              {EnterKp, Gate::Meanwhile::Queue},
                                                              {EnterKi, Gate::Meanwhile::Queue},
                                                              {WriteGains, Gate::Meanwhile::Queue}};
    m_gate->declare(EnterKp, rule("Enter Kp", Gate::CloseWhile::Defer, afterOthers));
    m_gate->declare(EnterKi, rule("Enter Ki", Gate::CloseWhile::Defer, afterOthers));
    // The test current entered during a command is taken after it: a Start
    // that runs keeps the one it wrote to the drive.
    Gate::ActionRule testCurrent = rule("Enter I-test", Gate::CloseWhile::Defer, {});
    testCurrent.otherwise = Gate::Meanwhile::Queue;
    testCurrent.drive = false;
    m_gate->declare(EnterTestCurrent, testCurrent);
    // A close ends a step test after its running exchange; a gain being
    // written goes first.
    m_gate->declare(Start, rule("Start", Gate::CloseWhile::Cancel,
                                {{EnterKp, Gate::Meanwhile::Queue},
                                 {EnterKi, Gate::Meanwhile::Queue},
                                 {WriteGains, Gate::Meanwhile::Queue}}));
    // Gains the drive chooses must not be overwritten meanwhile.
    m_gate->declare(Auto, rule("Auto", Gate::CloseWhile::Defer, {}));
    // The gain search runs step tests of its own: nothing else meanwhile; a
    // close ends it after the running exchange, once the starting gains are back.
    m_gate->declare(Search, rule("Search", Gate::CloseWhile::Cancel, {}));
    // Gains written back (from the step history, or the search's Restore) go
    // only when nothing else runs.
    m_gate->declare(WriteGains, rule("Write gains", Gate::CloseWhile::Defer, {}));
    // Restore of the starting gains is a Stop: it waits for the running
    // command, survives its failure, and a close waits for it.
    Gate::ActionRule restore = rule("Restore", Gate::CloseWhile::Defer,
                                    {{Start, Gate::Meanwhile::Queue},
                                     {Auto, Gate::Meanwhile::Queue},
                                     {EnterKp, Gate::Meanwhile::Queue},
                                     {EnterKi, Gate::Meanwhile::Queue},
                                     {WriteGains, Gate::Meanwhile::Queue}});
    restore.mustRun = true;
    m_gate->declare(RestoreGains, restore);
    // The step test puts the drive into test mode: this window's actions run there.
    m_gate->setDriveHold(&m_link.hold(), true);
    m_gate->bind(m_start, Start);
    m_gate->bind(m_auto, Auto);
    connect(m_gate, &ActivityGate::ended, this, [this] { emit operationFinished(); });
    m_gate->setClosingStep([this] { return leaveTestMode(); });
}

bool CurrentLoopWindow::isBusy() const
{
    return m_gate->anyRunning();
}

bool CurrentLoopWindow::hasFailed() const
{
    return m_gate->failed();
}

CurrentLoopWindow::~CurrentLoopWindow() = default;

void CurrentLoopWindow::buildControls()
{
    m_plot = new StepPlot(this);
    m_plot->move(twipsPoint(840, 360));
    m_plot->setMouseAllowed([this] { return m_link.state().linkIdle; });
    m_plot->setTestCurrentSource([this] { return m_values.testCurrent; });
    connect(m_plot, &StepPlot::pointerAt, this, &CurrentLoopWindow::showPointer);
    connect(m_plot, &StepPlot::pointerLeft, this, [this] { m_pointerReadout->clear(); });

    // Numbers around the plot, under it in the stacking so the documented picture stays whole.
    new StepPlotAxes(m_plot, this); // owned by the window

    // Above the plot: where the pointer is; under the axes: how the captured
    // step went, on two lines so that every figure is readable.
    m_pointerReadout = new QLabel(this);
    m_pointerReadout->setObjectName(QStringLiteral("pointerReadout"));
    m_pointerReadout->setGeometry(twipsRect(1800, 30, 5595, 255));
    m_pointerReadout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    AccessibleReadout::name(m_pointerReadout, tr("Pointer"));
    m_metrics = new QLabel(this);
    m_metrics->setObjectName(QStringLiteral("stepMetrics"));
    m_metrics->setGeometry(twipsRect(120, 3720, 8475, 540));
    m_metrics->setAlignment(Qt::AlignCenter);
    AccessibleReadout::name(m_metrics, tr("Step response"));

    const struct {
        QString label;
        int labelLeft;
        int boxLeft;
    } boxes[] = {
        {TuningTexts::kpLabel, 630, 1080},
        {TuningTexts::kiLabel, 3315, 3600},
        {TuningTexts::testCurrentLabel, 6180, 6720},
    };
    for (int i = 0; i < 3; ++i) {
        auto *label = new QLabel(boxes[i].label, this);
        label->setObjectName(QStringLiteral("Label1(%1)").arg(i));
        label->setFont(DocumentedFonts::sansSerif(9.75));
        label->move(twipsPoint(boxes[i].labelLeft, 4320));
        label->adjustSize();

        auto *box = new QLineEdit(this);
        box->setObjectName(QStringLiteral("Text1(%1)").arg(i));
        box->setFont(DocumentedFonts::sansSerif(9.75));
        box->setAlignment(Qt::AlignCenter);
        box->setGeometry(twipsRect(boxes[i].boxLeft, 4260, 1335, 360));
        box->installEventFilter(this);
        label->setBuddy(box);
        m_boxes[i] = box;
    }

    const auto makeButton = [this](const char *name, const QString &caption, int left, const QColor &back) {
        auto *button = new QPushButton(caption, this);
        button->setObjectName(QLatin1String(name));
        button->setAccessibleName(caption);
        button->setGeometry(twipsRect(left, 4800, 3015, 525));
        QPalette palette = button->palette();
        palette.setColor(QPalette::Button, back);
        button->setPalette(palette);
        return button;
    };
    m_start = makeButton("Command1", TuningTexts::start, 1080, QColor(224, 224, 224));
    m_auto = makeButton("Command2", TuningTexts::autoTune, 4800, QColor(255, 128, 0));
    // A command started by a click runs on by itself until it ends.
    connect(m_start, &QPushButton::clicked, this, [this] {
        m_gate->request(Start, [this](ActivityGate::Guard guard) { runStart(std::move(guard)); });
    });
    connect(m_auto, &QPushButton::clicked, this, [this] { autoTune(); });

    // Fit: the response with a margin, as one more view of the stack (a left click steps back out).
    m_fit = new QPushButton(tr("Fit"), this);
    m_fit->setObjectName(QStringLiteral("fitView"));
    m_fit->setAccessibleName(tr("Fit the view to the response"));
    m_fit->setToolTip(tr("Zoom to the response (Ctrl+F); a left click on the plot steps back out"));
    m_fit->setGeometry(twipsRect(7500, 2475, 1095, 405));
    m_fit->setEnabled(false); // until there is a capture
    connect(m_fit, &QPushButton::clicked, m_plot, &StepPlot::fit);
    auto *fitKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    fitKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(fitKey, &QShortcut::activated, m_plot, &StepPlot::fit);

    m_dataSource = new QTimer(this);
    m_dataSource->setObjectName(QStringLiteral("DataSource"));
    m_dataSource->setInterval(dataSourceIntervalMs);
    connect(m_dataSource, &QTimer::timeout, m_plot, &StepPlot::tick);
}

CurrentLoopDrive CurrentLoopWindow::makeDrive()
{
    CurrentLoopDrive drive(m_link, m_status, m_messages, m_values);
    const QPointer<CurrentLoopWindow> self(this);
    drive.setBoxes({
        [self](int box) { return self ? self->m_boxes[box]->text() : QString(); },
        [self](int box, float value) {
            if (self)
                self->m_boxes[box]->setText(Numbers::shortestText(value));
        },
    });
    return drive;
}

void CurrentLoopWindow::fail()
{
    m_gate->fail();
    m_dataSource->stop();
    const ProgramFocusMove programMove;
    setEnabled(false);
}

QCoro::Task<> CurrentLoopWindow::load()
{
    QPointer<CurrentLoopWindow> self(this);
    // Nothing can be clicked before the gains are shown.
    {
        const ProgramFocusMove programMove;
        setEnabled(false);
    }
    std::optional<ActivityGate::Guard> guard = co_await m_gate->beginWhenFree(Load);
    if (!self || !guard)
        co_return;
    CurrentLoopDrive drive = makeDrive();
    const bool loaded = co_await drive.load();
    if (!self)
        co_return;
    if (loaded) {
        const ProgramFocusMove programMove;
        setEnabled(true);
    } else {
        fail();
    }
}

bool CurrentLoopWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        for (int box = 0; box < 3; ++box) {
            if (watched == m_boxes[box]) {
                const int code = typedCode(static_cast<QKeyEvent *>(event));
                return code >= 0 && keyPressed(box, code);
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Returns true when the key is taken here and must not reach the box.
bool CurrentLoopWindow::keyPressed(int box, int key)
{
    // While an exchange of the window runs, the status panel and linkIdle
    // are that exchange's.
    const bool quiet = m_gate->anyRunning();
    const auto keyBegins = [&] {
        if (quiet)
            return;
        m_status.setText(LinkTexts::busyStatus);
        m_link.state().linkIdle = false;
    };
    const auto keyEnds = [&] {
        if (quiet)
            return;
        m_status.setText(LinkTexts::doneStatusWindow);
        m_link.state().linkIdle = true;
    };

    keyBegins();
    if (goesIntoBox(key)) {
        keyEnds();
        return false;
    }
    if (key == keyEnter && box != CurrentLoopDrive::testCurrentBox) {
        requestEnter(box);
        return true;
    }
    if (key == keyEnter) {
        const QString typed = m_boxes[box]->text();
        m_gate->request(EnterTestCurrent, [this, typed](ActivityGate::Guard) { takeTestCurrent(typed); });
    }
    keyEnds();
    return true;
}

void CurrentLoopWindow::takeTestCurrent(const QString &typed)
{
    m_values.testCurrent = CurrentLoopDrive::testCurrentFromText(typed);
    m_boxes[CurrentLoopDrive::testCurrentBox]->setText(Numbers::shortestText(m_values.testCurrent));
}

void CurrentLoopWindow::requestEnter(int box)
{
    // A queued entry writes what was typed, not what the box shows when its turn comes.
    const QString typed = m_boxes[box]->text();
    m_gate->request(box == CurrentLoopDrive::kpBox ? EnterKp : EnterKi,
                    [this, box, typed](ActivityGate::Guard guard) { enterGain(box, typed, std::move(guard)); });
}

QCoro::Task<> CurrentLoopWindow::enterGain(int box, QString typed, [[maybe_unused]] ActivityGate::Guard guard)
{
    QPointer<CurrentLoopWindow> self(this);
    CurrentLoopDrive drive = makeDrive();
    m_status.setText(LinkTexts::busyStatus);
    m_link.state().linkIdle = false;
    const bool written = co_await drive.enter(box, typed);
    if (!self)
        co_return;
    if (!written) {
        fail();
        co_return;
    }
    // A command running beside this entry owns the status and linkIdle until it ends.
    if (m_gate->runningCount() == 1) {
        m_status.setText(LinkTexts::doneStatusWindow);
        m_link.state().linkIdle = true;
    }
}

QCoro::Task<> CurrentLoopWindow::start()
{
    QPointer<CurrentLoopWindow> self(this);
    std::optional<ActivityGate::Guard> guard = co_await m_gate->tryBeginWhenFree(Start);
    if (!self || !guard)
        co_return;
    ActivityGate::Guard running = std::move(*guard);
    co_await runStart(std::move(running));
}

QCoro::Task<> CurrentLoopWindow::runStart(ActivityGate::Guard guard)
{
    QPointer<CurrentLoopWindow> self(this);
    CurrentLoopDrive drive = makeDrive();
    drive.takeBoxTexts();
    // A close asked for meanwhile ends the step test after the exchange that runs.
    drive.setStopCheck([&guard] { return guard.cancelled(); });
    const CurrentLoopDrive::StartResult result = co_await drive.start();
    if (!self)
        co_return;
    switch (result.outcome) {
    case CurrentLoopDrive::Outcome::Done:
        showCapture(result.capture);
        m_dataSource->start();
        emit captureTaken(StepRun::of(result.capture.stepResponse, m_values.currentKp, m_values.currentKi,
                                      m_values.testCurrent, QStringLiteral("Start")));
        break;
    case CurrentLoopDrive::Outcome::Failed:
        fail();
        break;
    case CurrentLoopDrive::Outcome::Stopped:
        break;
    }
}

QCoro::Task<> CurrentLoopWindow::autoTune()
{
    QPointer<CurrentLoopWindow> self(this);
    std::optional<ActivityGate::Guard> guard = co_await m_gate->tryBeginWhenFree(Auto);
    if (!self || !guard)
        co_return;
    CurrentLoopDrive drive = makeDrive();
    for (QLineEdit *box : m_boxes)
        box->setReadOnly(true);
    co_await drive.autoTune();
    if (!self)
        co_return;
    // "Auto" ends by closing the window.
    guard.reset();
    ChildWindowFrame::closeHost(this);
}

QCoro::Task<std::optional<ActivityGate::Guard>> CurrentLoopWindow::beginJobWhenFree(Action action)
{
    QPointer<CurrentLoopWindow> self(this);
    std::optional<ActivityGate::Guard> guard = co_await m_gate->tryBeginWhenFree(action);
    if (!self || !guard)
        co_return std::nullopt;
    showJobRunning(action);
    co_return guard;
}

ActivityGate::Answer CurrentLoopWindow::requestJob(Action action, std::function<void(ActivityGate::Guard)> run)
{
    QPointer<CurrentLoopWindow> self(this);
    return m_gate->request(action, [self, action, run = std::move(run)](ActivityGate::Guard guard) {
        if (self)
            self->showJobRunning(action);
        run(std::move(guard));
    });
}

void CurrentLoopWindow::showJobRunning(Action action)
{
    m_status.setText(LinkTexts::busyStatus);
    m_link.state().linkIdle = false;
    if (action == Search) {
        for (QLineEdit *box : m_boxes)
            box->setReadOnly(true);
    }
}

void CurrentLoopWindow::endJob(ActivityGate::Guard &guard, bool failed)
{
    for (QLineEdit *box : m_boxes)
        box->setReadOnly(false);
    if (failed) {
        fail();
    } else {
        m_status.setText(LinkTexts::doneStatusWindow);
        m_link.state().linkIdle = true;
    }
    guard.end();
}

void CurrentLoopWindow::showJobCapture(const CurrentLoopDrive::Capture &capture)
{
    showCapture(capture);
    m_dataSource->start();
}

void CurrentLoopWindow::showCapture(const CurrentLoopDrive::Capture &capture)
{
    m_plot->setCapture(capture.stepResponse, capture.plotSpan);
    m_fit->setEnabled(true);
    showMetrics();
    if (m_export) {
        m_export->setCapture(capture.stepResponse, m_values.testCurrent, m_values.currentKp, m_values.currentKi);
        m_exportCsv->setEnabled(true);
        m_exportPicture->setEnabled(true);
    }
}

void CurrentLoopWindow::setFileDialogs(FileDialogs *dialogs)
{
    if (!dialogs || m_export)
        return;
    m_export = new CaptureExport(this, m_plot, m_messages, *dialogs);
    m_export->setLine(&m_link.line());
    // Beside the plot, apart from its mouse (a right click there returns to the full view).
    const auto makeButton = [this](const char *name, const QString &caption, const QString &tip, int top) {
        auto *button = new QPushButton(caption, this);
        button->setObjectName(QLatin1String(name));
        button->setAccessibleName(tip);
        button->setToolTip(tip);
        button->setGeometry(twipsRect(7500, top, 1095, 405));
        button->setEnabled(false); // until there is a capture
        button->show();
        return button;
    };
    m_exportCsv = makeButton("exportCsv", tr("CSV\u2026"), tr("Export the capture as CSV"), 360);
    m_exportPicture = makeButton("exportPicture", tr("PNG\u2026"), tr("Save the plot as a PNG picture"), 840);
    connect(m_exportCsv, &QPushButton::clicked, m_export, [this] { m_export->saveCsv(); });
    connect(m_exportPicture, &QPushButton::clicked, m_export, [this] { m_export->savePicture(); });
}

void CurrentLoopWindow::showMetrics()
{
    const StepMetrics metrics = StepMetrics::of(m_plot->stepResponse(), m_values.testCurrent);
    if (!metrics.steadyStateError) {
        m_metrics->setText(tr("No step to measure: the test current was 0"));
        return;
    }
    QStringList parts;
    if (metrics.riseSamples)
        parts << tr("Rise 10-90 %: %1 samples").arg(double(*metrics.riseSamples), 0, 'f', 1);
    if (metrics.overshootPercent)
        parts << tr("Overshoot %1 %").arg(double(*metrics.overshootPercent), 0, 'f', 1);
    parts << (metrics.settlingSamples ? tr("Within 2 % from sample %1").arg(*metrics.settlingSamples)
                                      : tr("Not settled"));
    parts << tr("Error %1 A").arg(double(*metrics.steadyStateError), 0, 'f', 3);
    const QString separator = QStringLiteral("  \u00B7  ");
    const qsizetype firstLine = (parts.size() + 1) / 2;
    m_metrics->setText(parts.mid(0, firstLine).join(separator) + QLatin1Char('\n')
                       + parts.mid(firstLine).join(separator));
}

void CurrentLoopWindow::showPointer(double sample, double amperes)
{
    m_pointerReadout->setText(tr("Sample %1   Current %2 A").arg(qRound(sample)).arg(amperes, 0, 'f', 3));
}

void CurrentLoopWindow::closeEvent(QCloseEvent *event)
{
    // The drive leaves test mode before the window goes; the close is never
    // refused, only held until the running command has ended.
    m_gate->handleClose(event);
}

QCoro::Task<> CurrentLoopWindow::leaveTestMode()
{
    QPointer<CurrentLoopWindow> self(this);
    CurrentLoopDrive drive = makeDrive();
    m_appState.windowOpen[AppState::CurrentLoop] = false;
    m_appState.childOpen = false;
    const bool left = co_await drive.endTestMode();
    if (self && !left)
        fail();
}
