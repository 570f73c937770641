/*
 * Runs a tool window beside the current-loop window. It lists the step history in a table through
 * a StepHistoryModel and feeds the shared StepPlot from it. The model's drawingChanged and reset
 * signals, the table selection, the band check box and the cursor controls each trigger some of
 * three refreshes: updateDrawing pushes overlays, band and cursors to the plot, updateButtons
 * enables the actions, and updateCursorReadout rewrites the readings. The tuning window and its
 * plot are held through QPointer, and the coroutines useGains, open and save check those pointers
 * and this window again after every await.
 */
#include "tuning/gui/StepHistoryWindow.h"

#include "link/Messages.h"
#include "params/Numbers.h"
#include "shell/FileDialogs.h"
#include "shell/Questions.h"
#include "tuning/CurrentLoopGains.h"
#include "tuning/StepHistory.h"
#include "tuning/StepHistoryFile.h"
#include "tuning/gui/CurrentLoopWindow.h"
#include "tuning/gui/StepHistoryModel.h"
#include "tuning/gui/StepPlot.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// Open and save use the same filter, so a saved history shows up when it is opened again.
const QString fileFilter = QStringLiteral("Step history (*.json);;All Files (*)");
// The cursor boxes stop at the last sample index that a history file can hold, one below
// maximumSamples.
constexpr int cursorLimit = StepHistoryFile::maximumSamples - 1;

// Example: a run with Kp 0 and Ki 2.5 is written as Kp 1 and Ki 2, and a Kp of 3.5 becomes 4.
CurrentLoopGains gainsOf(const StepRun &run)
{
    // As the drive received them: a Start rounds a gain to the nearest whole number, a tie to the even one,
    // and never writes Kp below 1 (a file may hold 0); both within the boxes' 0-65535.
    return {std::clamp(int(Numbers::roundHalfEven(run.kp, 0)), 1, 65535),
            std::clamp(int(Numbers::roundHalfEven(run.ki, 0)), 0, 65535)};
}

// Three decimals and the unit, or a dash for a sample the run does not have.
QString amperesText(std::optional<float> amperes)
{
    return amperes ? QString::number(double(*amperes), 'f', 3) + QStringLiteral(" A") : QStringLiteral("-");
}

// Signs a difference like the table's figures: "+" for zero or more and the typographic minus
// otherwise, so −0.25 becomes "−0.250 A".
QString signedAmperes(double difference)
{
    return (difference >= 0 ? QStringLiteral("+") : QStringLiteral("\u2212")) + QString::number(std::abs(difference), 'f', 3)
        + QStringLiteral(" A");
}

// One run's currents at the cursors: "Run 3: A 0.512 A   B 0.998 A   B−A +0.486 A".
QString cursorLine(const QString &name, const QVector<float> &samples, int a, int b)
{
    // A cursor beyond the end of this run's samples reads as missing instead of indexing out of
    // range, because runs can be shorter than the cursors' range.
    const auto at = [&](int sample) -> std::optional<float> {
        return sample >= 0 && sample < samples.size() ? std::optional<float>(samples[sample]) : std::nullopt;
    };
    QString line = StepHistoryWindow::tr("%1: A %2   B %3").arg(name, amperesText(at(a)), amperesText(at(b)));
    // The B−A difference appears only when both cursors fall inside this run.
    if (at(a) && at(b))
        line += StepHistoryWindow::tr("   B\u2212A %1").arg(signedAmperes(double(*at(b) - *at(a))));
    return line;
}

// Legend text for a drawn run: its id and gains, then " (file)" when it came from a file and "
// (ref)" when it is the reference, in that order.
QString overlayLabel(int id, const StepRun &run, bool reference)
{
    QString label = QStringLiteral("%1: Kp %2 Ki %3").arg(id).arg(Numbers::shortestText(run.kp), Numbers::shortestText(run.ki));
    if (run.fromFile)
        label += QStringLiteral(" (file)");
    return reference ? label + QStringLiteral(" (ref)") : label;
}
} // namespace

// The plot is stored in its own QPointer at construction, so the destructor can reach it without
// going through the tuning window.
StepHistoryWindow::StepHistoryWindow(CurrentLoopWindow &window, StepHistory &history, Messages &messages,
                                     Questions &questions, FileDialogs &dialogs)
    : QWidget(&window, Qt::Tool)
    , m_window(&window)
    , m_plot(window.plot())
    , m_history(history)
    , m_messages(messages)
    , m_questions(questions)
    , m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("stepHistory"));
    setWindowTitle(tr("Step history"));
    // The model must exist before buildControls: the table is given this model, and the table's
    // selection model, which buildControls connects to, exists only once a model is set.
    m_model = new StepHistoryModel(history, this);
    buildControls();
    connect(m_model, &StepHistoryModel::drawingChanged, this, [this] {
        updateDrawing();
        updateButtons();
        updateCursorReadout();
    });
    // The selected run stays selected while runs come and go.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // The id is recorded rather than the row, because rows may shift or vanish across the
        // reset; -1 means nothing was selected.
        m_selectedBeforeReset = m_table->selectionModel()->hasSelection() ? m_model->idAt(m_table->currentIndex().row()) : -1;
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        // A run removed in the meantime has no row, so select() leaves the table unselected.
        if (m_selectedBeforeReset >= 0)
            select(m_selectedBeforeReset);
        updateDrawing();
        updateButtons();
        updateCursorReadout();
    });
    // The gate decides whether a gains write would be accepted now, so each of its changes
    // re-evaluates the Use these gains button.
    connect(window.gate(), &ActivityGate::changed, this, &StepHistoryWindow::updateButtons);
    // A cursor dragged on the plot sets its box; a new capture changes the readings.
    connect(window.plot(), &StepPlot::cursorDragged, this, [this](int cursor, int sample) {
        (cursor == 0 ? m_cursorA : m_cursorB)->setValue(sample);
    });
    connect(window.plot(), &StepPlot::captureChanged, this, &StepHistoryWindow::updateCursorReadout);
    updateButtons();
    updateCursorReadout();
    // Sized once, after the controls and their first state exist; later ticks and options never
    // resize the window.
    sizeToContent();
}

StepHistoryWindow::~StepHistoryWindow()
{
    // The plot is asked for itself: the window may be half taken apart (this is one of its children).
    if (!m_plot)
        return;
    // Overlays, band and cursors are cleared one after another; the live capture and any
    // prediction are left as they are.
    StepPlot *plot = m_plot;
    plot->setOverlays({});
    plot->setSettlingBand(std::nullopt);
    plot->setCursors(std::nullopt, std::nullopt);
}

// Creates every widget, connects each one to the refreshes it needs, and stacks the table, action
// buttons, plot options and readout from top to bottom.
void StepHistoryWindow::buildControls()
{
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("stepHistoryTable"));
    m_table->setAccessibleName(tr("Step history"));
    m_table->setModel(m_model);
    // Selection is single and whole-row, so currentIndex().row() names the one selected run that
    // the buttons act on.
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->hide();
    // Columns fit their content, and sizeToContent relies on this when it measures the header
    // length.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        updateButtons();
        updateDrawing();
        updateCursorReadout();
    });

    const auto makeButton = [this](const char *name, const QString &caption) {
        auto *button = new QPushButton(caption, this);
        button->setObjectName(QLatin1String(name));
        button->setAccessibleName(caption);
        return button;
    };
    m_reference = makeButton("makeReference", tr("Make reference"));
    m_noReference = makeButton("noReference", tr("No reference"));
    m_useGains = makeButton("useGains", tr("Use these gains\u2026"));
    QPushButton *openButton = makeButton("openHistory", tr("Open\u2026"));
    QPushButton *saveButton = makeButton("saveHistory", tr("Save\u2026"));
    // With no selection the current row is -1, idAt gives -1, and setReference treats that unknown
    // id as no reference; updateButtons also disables the button in that state.
    connect(m_reference, &QPushButton::clicked, this, [this] { m_model->setReference(m_model->idAt(m_table->currentIndex().row())); });
    connect(m_noReference, &QPushButton::clicked, this, [this] { m_model->setReference(std::nullopt); });
    connect(m_useGains, &QPushButton::clicked, this, [this] { useGains(); });
    connect(openButton, &QPushButton::clicked, this, [this] { open(); });
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });

    m_band = new QCheckBox(tr("Settling band \u00B12 %"), this);
    m_band->setObjectName(QStringLiteral("settlingBand"));
    m_cursors = new QCheckBox(tr("Cursors"), this);
    m_cursors->setObjectName(QStringLiteral("cursors"));
    const auto makeCursor = [this](const char *name, int value) {
        auto *box = new QSpinBox(this);
        box->setObjectName(QLatin1String(name));
        // Both cursor boxes start disabled and are enabled only while Cursors is ticked.
        box->setRange(0, cursorLimit);
        box->setValue(value);
        box->setEnabled(false);
        return box;
    };
    m_cursorA = makeCursor("cursorA", 20);
    m_cursorB = makeCursor("cursorB", 100);
    auto *labelA = new QLabel(tr("A:"), this);
    labelA->setBuddy(m_cursorA);
    auto *labelB = new QLabel(tr("B:"), this);
    labelB->setBuddy(m_cursorB);
    // A line for every drawn run, in a box of fixed height that scrolls:
    // ticking Cursors or more runs never makes the window grow.
    m_cursorReadout = new QLabel;
    m_cursorReadout->setObjectName(QStringLiteral("cursorReadout"));
    m_cursorReadout->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_cursorReadout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_cursorReadout->setTextFormat(Qt::PlainText);
    m_cursorReadout->setContentsMargins(4, 2, 4, 2);
    m_cursorScroll = new QScrollArea(this);
    m_cursorScroll->setObjectName(QStringLiteral("cursorReadoutArea"));
    // The label was created without a parent; setWidget makes the scroll area its owner, and
    // widgetResizable lets it take the area's width.
    m_cursorScroll->setWidget(m_cursorReadout);
    m_cursorScroll->setWidgetResizable(true);
    // Four text lines plus 10 pixels for margins and frame: the header line and three readings fit
    // before the box scrolls.
    m_cursorScroll->setFixedHeight(m_cursorReadout->fontMetrics().lineSpacing() * 4 + 10);
    connect(m_band, &QCheckBox::toggled, this, &StepHistoryWindow::updateDrawing);
    // Turning cursors on or off enables both boxes and puts the cursors on the plot, or takes them
    // off, along with their readings.
    connect(m_cursors, &QCheckBox::toggled, this, [this](bool on) {
        m_cursorA->setEnabled(on);
        m_cursorB->setEnabled(on);
        updateDrawing();
        updateCursorReadout();
    });
    for (QSpinBox *box : {m_cursorA, m_cursorB}) {
        // A box changed by typing, or by a drag on the plot through cursorDragged, redraws the
        // cursors and rewrites the readings.
        connect(box, &QSpinBox::valueChanged, this, [this] {
            updateDrawing();
            updateCursorReadout();
        });
    }

    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : {m_reference, m_noReference, m_useGains})
        buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(openButton);
    buttons->addWidget(saveButton);
    auto *overlay = new QHBoxLayout;
    overlay->addWidget(m_band);
    overlay->addSpacing(12);
    overlay->addWidget(m_cursors);
    overlay->addWidget(labelA);
    overlay->addWidget(m_cursorA);
    overlay->addWidget(labelB);
    overlay->addWidget(m_cursorB);
    overlay->addStretch();
    auto *layout = new QVBoxLayout(this);
    // The table takes all extra height, and the rows below keep their natural size.
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);
    layout->addLayout(overlay);
    layout->addWidget(m_cursorScroll);
}

// Width is the larger of the layout's minimum width and the full header length plus the table
// frame on both sides, a vertical scroll bar's width and 2 spare pixels. Height is the layout's
// minimum height plus the header and eight default-height rows.
void StepHistoryWindow::sizeToContent()
{
    // Every column of a full table beside the buttons, about eight rows high.
    m_table->resizeColumnsToContents();
    const int tableWidth = m_table->horizontalHeader()->length() + 2 * m_table->frameWidth()
        + m_table->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2;
    const QSize least = layout()->minimumSize();
    const int rowsHeight = m_table->horizontalHeader()->sizeHint().height() + 8 * m_table->verticalHeader()->defaultSectionSize();
    resize(std::max(least.width(), tableWidth + layout()->contentsMargins().left() + layout()->contentsMargins().right()),
           least.height() + rowsHeight);
}

// With no selection it falls back to the last row of the history, and an empty history gives -1.
int StepHistoryWindow::focusedId() const
{
    const int row = m_table->selectionModel()->hasSelection() ? m_table->currentIndex().row() : -1;
    if (row >= 0)
        return m_model->idAt(row);
    return m_history.runCount() > 0 ? m_history.idAt(m_history.runCount() - 1) : -1;
}

const StepRun *StepHistoryWindow::focusedRun() const
{
    // Callers treat a null result as no run.
    return m_history.find(focusedId());
}

void StepHistoryWindow::select(int id)
{
    // An id that is not in the history selects nothing and leaves the selection as it was.
    const int row = m_model->rowOf(id);
    if (row >= 0)
        m_table->selectRow(row);
}

// Make reference needs a selected row. No reference needs an existing reference. Use these gains
// needs a selection, a live tuning window, and a gate that would accept a WriteGains job now.
void StepHistoryWindow::updateButtons()
{
    const bool selected = m_table->selectionModel()->hasSelection();
    m_reference->setEnabled(selected);
    m_noReference->setEnabled(m_model->reference().has_value());
    m_useGains->setEnabled(selected && m_window && !m_window->gate()->wouldRefuse(CurrentLoopWindow::WriteGains));
}

// Rebuilds the overlay list from scratch in history order: every ticked run, plus the reference
// even when it is not ticked, with the reference dashed. The plot only stores what it is given, so
// the curves appear at its next tick.
void StepHistoryWindow::updateDrawing()
{
    // Without the tuning window there is no plot to feed.
    if (!m_window)
        return;
    QList<StepPlot::Overlay> overlays;
    const std::optional<int> reference = m_model->reference();
    for (int row = 0; row < m_history.runCount(); ++row) {
        const int id = m_history.idAt(row);
        const bool isReference = reference == id;
        if (!isReference && !m_model->isDrawn(id))
            continue;
        const StepRun &run = m_history.runAt(row);
        // The reference flag doubles as the overlay's dashed flag.
        overlays.append({run.stepResponse, StepHistoryModel::colourOf(id), isReference, overlayLabel(id, run, isReference)});
    }
    StepPlot *plot = m_window->plot();
    plot->setOverlays(overlays);
    // The band follows the focused run: the selected one, or else the latest.
    const StepRun *focused = focusedRun();
    // Two lines at +-2 % of the run's test current, the step it was asked to make.
    plot->setSettlingBand(m_band->isChecked() && focused && focused->testCurrent > 0
                              ? std::optional<float>(focused->testCurrent)
                              : std::nullopt);
    // Cursors are sent only while ticked; otherwise both are cleared, so the plot shows none and
    // has none to drag.
    if (m_cursors->isChecked())
        plot->setCursors(m_cursorA->value(), m_cursorB->value());
    else
        plot->setCursors(std::nullopt, std::nullopt);
}

// Uses the same rule as updateDrawing, so the readout lists exactly the runs that are drawn.
QList<int> StepHistoryWindow::drawnIds() const
{
    QList<int> ids;
    for (int row = 0; row < m_history.runCount(); ++row) {
        const int id = m_history.idAt(row);
        if (m_model->isDrawn(id) || m_model->reference() == id)
            ids << id;
    }
    return ids;
}

// The readout starts with a header line giving both cursor samples and their distance, then a line
// for the live capture if there is one, then one line per drawn run. With nothing drawn, the
// focused run stands in. Example: A at 20 and B at 100 gives "A: sample 20   B: sample 100   B−A:
// 80 samples".
void StepHistoryWindow::updateCursorReadout()
{
    const QVector<float> capture = m_window ? m_window->plot()->stepResponse() : QVector<float>();
    QList<int> ids = drawnIds();
    if (ids.isEmpty() && focusedRun())
        ids << focusedId();
    // With cursors off, or nothing to read, the label is cleared and its accessible name says the
    // cursors are off instead of being left empty.
    if (!m_cursors->isChecked() || (ids.isEmpty() && capture.isEmpty())) {
        m_cursorReadout->clear();
        m_cursorReadout->setAccessibleName(tr("Cursors off"));
        return;
    }
    const int a = m_cursorA->value();
    const int b = m_cursorB->value();
    QStringList lines {tr("A: sample %1   B: sample %2   B\u2212A: %3 samples").arg(a).arg(b).arg(b - a)};
    if (!capture.isEmpty())
        lines << cursorLine(tr("Capture"), capture, a, b);
    for (int id : std::as_const(ids)) {
        // An id that disappeared between collecting the ids and reading them is skipped.
        if (const StepRun *run = m_history.find(id))
            lines << cursorLine(tr("Run %1").arg(id), run->stepResponse, a, b);
    }
    const QString text = lines.join(QLatin1Char('\n'));
    m_cursorReadout->setText(text);
    // The text is also the accessible name, so assistive tools get the values.
    m_cursorReadout->setAccessibleName(text);
}

// Asks before writing, then waits for the tuning window's gate to allow a WriteGains job, writes
// through a drive made by the window, and ends the job with the outcome. Each await may outlast
// this window or the tuning window, so both are checked again after every await.
QCoro::Task<> StepHistoryWindow::useGains()
{
    // The run is fixed here, before any await, so a later change of selection cannot change which
    // gains are written.
    const int id = m_table->selectionModel()->hasSelection() ? m_model->idAt(m_table->currentIndex().row()) : -1;
    const StepRun *run = m_history.find(id);
    if (!run || !m_window)
        co_return;
    // Gains are rounded before asking, so the question shows exactly the numbers that will be
    // written.
    const CurrentLoopGains gains = gainsOf(*run);
    QPointer<StepHistoryWindow> self(this);
    const bool yes = co_await m_questions.ask(
        this, tr("Write Kp %1 and Ki %2 of run %3 to the drive's RAM?").arg(gains.kp).arg(gains.ki).arg(id),
        tr("Use these gains"));
    if (!self || !yes || !m_window)
        co_return;
    QPointer<CurrentLoopWindow> window = m_window;
    // An empty result means no job began, and nothing is written.
    std::optional<ActivityGate::Guard> began = co_await window->beginJobWhenFree(CurrentLoopWindow::WriteGains);
    if (!self || !window || !began)
        co_return;
    // Moved out of the optional so it can be handed to endJob once the write finishes.
    ActivityGate::Guard guard = std::move(*began);
    CurrentLoopDrive drive = window->makeDrive();
    const bool written = co_await drive.writeGains(gains);
    // endJob receives the guard and whether the write failed; if the tuning window is gone by
    // then, it is not called.
    if (window)
        window->endJob(guard, !written);
}

// Reads the chosen file through StepHistoryFile and appends its runs to the history; the model's
// reset then refreshes the table. A file that cannot be opened or read adds nothing and shows a
// warning.
QCoro::Task<> StepHistoryWindow::open()
{
    QPointer<StepHistoryWindow> self(this);
    // An empty path adds nothing and shows no message.
    const QString path = co_await m_dialogs.openFile(this, tr("Open a step history"), fileFilter);
    if (!self || path.isEmpty())
        co_return;
    QString error;
    std::optional<QList<StepRun>> runs;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        // One byte beyond the limit is enough to refuse a larger file (or a device that never ends).
        runs = StepHistoryFile::read(file.read(StepHistoryFile::maximumBytes + 1), &error);
    } else {
        error = file.errorString();
    }
    if (!runs) {
        const QString text = tr("%1 was not opened: %2").arg(QDir::toNativeSeparators(path), error);
        co_await m_messages.show(text, tr("Step history"), MessageIcon::Warning);
        co_return;
    }
    // The runs are moved into the history in the order the file gives them.
    for (StepRun &run : *runs)
        m_history.add(std::move(run));
}

// Snapshots every run in history order, turns them into bytes with StepHistoryFile, and writes
// them through QSaveFile. Only a failure shows a message; a success is silent.
QCoro::Task<> StepHistoryWindow::save()
{
    QPointer<StepHistoryWindow> self(this);
    const QString path = co_await m_dialogs.saveFile(this, tr("Save the step history"), fileFilter);
    if (!self || path.isEmpty())
        co_return;
    QList<StepRun> runs;
    // The runs are copied out of the history so the writer gets a plain list.
    for (int i = 0; i < m_history.runCount(); ++i)
        runs.append(m_history.runAt(i));
    const QByteArray bytes = StepHistoryFile::write(runs);
    // The old file is replaced only when the new one is complete.
    QSaveFile file(path);
    QString error;
    // A short write also counts as a failure; commit is then not attempted, and the QSaveFile
    // discards its temporary file when it is destroyed.
    if (!file.open(QIODevice::WriteOnly))
        error = file.errorString();
    else if (file.write(bytes) != bytes.size() || !file.commit())
        error = file.errorString();
    if (!error.isEmpty()) {
        const QString text = tr("%1 was not saved: %2").arg(QDir::toNativeSeparators(path), error);
        co_await m_messages.show(text, tr("Step history"), MessageIcon::Warning);
    }
}
