/*
 * Builds the floating panel for the guided gain search and runs one search at a time through the
 * tuning window's gate. run() waits for beginJobWhenFree(). It then wires the search's observers
 * so that each capture goes to the tuning window's plot and each candidate goes into the table and
 * the step history. When the outcome arrives it ends the job with endJob() and reports the result.
 * Keep and Restore are enabled only after a Found outcome; Restore asks the gate through
 * requestJob() and writes m_starting back in writeStartingGains(). The tuning window is held by
 * QPointer, so each step after an await checks that it and this panel still exist.
 */
#include "tuning/gui/GainSearchWindow.h"

#include "tuning/CandidateChoice.h"
#include "tuning/DriveGainSearch.h"
#include "tuning/StepHistory.h"
#include "tuning/StepRun.h"
#include "tuning/TuningValues.h"
#include "tuning/gui/CurrentLoopWindow.h"
#include "tuning/gui/StepPlot.h"

#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Column indexes of the candidate table, in header order. ColumnCount sizes the table and bounds
// the cell loops, so a new column goes before it and needs a header label and a cell in
// addCandidate.
enum Column { Number, Kp, Ki, Rise, Overshoot, Settling, Error, Verdict, ColumnCount };
// Used when the shared values hold no positive test current, for example 0.
constexpr float defaultTestCurrent = 1.0f;

// Formats an optional figure with fixed decimals, or gives the missing text when it holds no
// value; 12.345 with 1 decimal gives "12.3", and no value gives "-".
template<typename T>
QString figure(const std::optional<T> &value, int decimals, const QString &missing = QStringLiteral("-"))
{
    return value ? QString::number(double(*value), 'f', decimals) : missing;
}

QString gainsText(CurrentLoopGains gains)
{
    return QStringLiteral("Kp %1, Ki %2").arg(gains.kp).arg(gains.ki);
}

// The checks run in order, so ringing and a weak response win over everything else: a ringing run
// reads "rings" even if it met the target. A run that passes both overshoot tests and still misses
// the target is put down to an end error above 1 %. With targetPercent 5 and a measured overshoot
// of 7, the verdict is "overshoot above the target" even when withinOvershoot is set.
QString verdictOf(const TuneTarget::Judgement &j, float targetPercent)
{
    if (j.rings)
        return GainSearchWindow::tr("rings");
    if (j.weak)
        return GainSearchWindow::tr("too little response");
    if (j.meetsTarget)
        return GainSearchWindow::tr("meets the target");
    if (!j.withinOvershoot || (j.metrics.overshootPercent && *j.metrics.overshootPercent > targetPercent))
        return GainSearchWindow::tr("overshoot above the target");
    return GainSearchWindow::tr("error above 1 %");
}
} // namespace

// With Qt::Tool and the tuning window as parent, the panel floats above that window and is
// destroyed with it.
GainSearchWindow::GainSearchWindow(CurrentLoopWindow &window, StepHistory &history, const TuningValues &values)
    : QWidget(&window, Qt::Tool)
    , m_window(&window)
    , m_history(history)
    , m_values(values)
{
    setObjectName(QStringLiteral("gainSearch"));
    setWindowTitle(tr("Tune to target"));
    buildControls();
    // Every change of the gate re-evaluates Run, so Run turns on once another command has ended.
    connect(window.gate(), &ActivityGate::changed, this, &GainSearchWindow::updateRun);
    updateRun();
    resize(sizeHint().expandedTo(QSize(560, 360)));
}

// Run is also off while this panel's own search runs and once the tuning window is gone.
void GainSearchWindow::updateRun()
{
    // A search begins only when the window's gate would let it.
    m_run->setEnabled(!m_running && m_window && !m_window->gate()->wouldRefuse(CurrentLoopWindow::Search));
}

void GainSearchWindow::buildControls()
{
    m_overshoot = new QDoubleSpinBox(this);
    m_overshoot->setObjectName(QStringLiteral("overshootTarget"));
    m_overshoot->setRange(0.1, 100);
    m_overshoot->setDecimals(1);
    m_overshoot->setSuffix(QStringLiteral(" %"));
    m_overshoot->setValue(TuneTarget::defaultOvershootPercent);
    m_testCurrent = new QDoubleSpinBox(this);
    m_testCurrent->setObjectName(QStringLiteral("searchTestCurrent"));
    // Below 0.1 A one count of 1/1024 A is more than the 1 % end error the target allows.
    m_testCurrent->setRange(double(StepMetrics::leastMeaningfulCurrent), 5);
    m_testCurrent->setDecimals(2);
    m_testCurrent->setSingleStep(0.1);
    m_testCurrent->setSuffix(QStringLiteral(" A"));
    // A test current that is not positive falls back to defaultTestCurrent.
    m_testCurrent->setValue(m_values.testCurrent > 0 ? m_values.testCurrent : defaultTestCurrent);
    m_maxTests = new QSpinBox(this);
    m_maxTests->setObjectName(QStringLiteral("maxTests"));
    m_maxTests->setRange(1, 100);
    m_maxTests->setValue(GainSearch::defaultMaxTests);
    auto *form = new QFormLayout;
    form->addRow(tr("Overshoot target:"), m_overshoot);
    form->addRow(tr("Test current:"), m_testCurrent);
    form->addRow(tr("At most, step tests:"), m_maxTests);

    const auto makeButton = [this](const char *name, const QString &caption) {
        auto *button = new QPushButton(caption, this);
        button->setObjectName(QLatin1String(name));
        // The accessible name is the caption, so screen readers announce the same word that is
        // shown.
        button->setAccessibleName(caption);
        return button;
    };
    m_run = makeButton("runSearch", tr("Run"));
    m_cancel = makeButton("cancelSearch", tr("Cancel"));
    m_keep = makeButton("keepGains", tr("Keep"));
    m_restore = makeButton("restoreGains", tr("Restore"));
    // Cancel is turned on by setRunning(); Keep and Restore are turned on only after a Found
    // outcome in run().
    m_cancel->setEnabled(false);
    m_keep->setEnabled(false);
    m_restore->setEnabled(false);
    connect(m_run, &QPushButton::clicked, this, [this] { run(); });
    connect(m_cancel, &QPushButton::clicked, this, &GainSearchWindow::cancel);
    connect(m_keep, &QPushButton::clicked, this, &GainSearchWindow::keep);
    connect(m_restore, &QPushButton::clicked, this, &GainSearchWindow::restore);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("searchProgress"));
    m_progress->setAccessibleName(tr("Step tests done"));
    m_progress->setValue(0);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("searchCount"));

    // The table starts with no rows; addCandidate() appends one row per candidate, and run()
    // empties it again.
    m_candidates = new QTableWidget(0, ColumnCount, this);
    m_candidates->setObjectName(QStringLiteral("searchCandidates"));
    m_candidates->setAccessibleName(tr("Candidates"));
    // The run numbers of the step history; the long names on two lines, so every column shows whole.
    m_candidates->setHorizontalHeaderLabels({tr("Run"), tr("Kp"), tr("Ki"), tr("Rise 10-90 %\n(samples)"),
                                             tr("Overshoot\n(%)"), tr("Within 2 %\nfrom (sample)"), tr("Error\n(A)"),
                                             tr("Verdict")});
    m_candidates->verticalHeader()->hide();
    m_candidates->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_candidates->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    m_result = new QLabel(this);
    m_result->setObjectName(QStringLiteral("searchResult"));
    m_result->setWordWrap(true);
    m_model = new QLabel(this);
    m_model->setObjectName(QStringLiteral("searchModel"));
    m_model->setAccessibleName(tr("Identified model"));
    m_model->setWordWrap(true);

    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : {m_run, m_cancel})
        buttons->addWidget(button);
    buttons->addStretch();
    for (QPushButton *button : {m_keep, m_restore})
        buttons->addWidget(button);
    auto *progress = new QHBoxLayout;
    progress->addWidget(m_progress, 1);
    progress->addWidget(m_count);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addLayout(progress);
    layout->addWidget(m_candidates, 1);
    layout->addWidget(m_model);
    layout->addWidget(m_result);
}

void GainSearchWindow::say(const QString &text)
{
    m_result->setText(text);
    m_result->setAccessibleName(text);
}

// m_running is set before updateRun(), which reads it. Keep and Restore are switched off when a
// search starts but are not switched back on here when it ends; run() does that, and only for
// Found.
void GainSearchWindow::setRunning(bool running)
{
    m_running = running;
    updateRun();
    m_cancel->setEnabled(running);
    for (QWidget *input : std::initializer_list<QWidget *> {m_overshoot, m_testCurrent, m_maxTests})
        input->setEnabled(!running);
    if (running) {
        m_keep->setEnabled(false);
        m_restore->setEnabled(false);
    }
}

// The row index is rowCount() before the insertion, so the progress shows row + 1. For the third
// candidate, row is 2 and the label reads "Step test 3 of at most N", where N is the maximum set
// in run(). runShown carries an empty note.
void GainSearchWindow::addCandidate(const GainSearch::Candidate &candidate, const TuneTarget &target)
{
    const StepMetrics &m = candidate.judgement.metrics;
    const int row = m_candidates->rowCount();
    // Kept first: the table shows the run under its number in the history.
    const int id = m_history.add(StepRun::of(candidate.response, float(candidate.gains.kp), float(candidate.gains.ki),
                                             target.testCurrent, QStringLiteral("Search")));
    m_candidates->insertRow(row);
    const QStringList cells {QString::number(id),
                             QString::number(candidate.gains.kp),
                             QString::number(candidate.gains.ki),
                             figure(m.riseSamples, 1),
                             figure(m.overshootPercent, 1),
                             figure(m.settlingSamples, 0, tr("not settled")),
                             figure(m.steadyStateError, 3),
                             verdictOf(candidate.judgement, target.overshootPercent)};
    for (int column = 0; column < ColumnCount; ++column)
        m_candidates->setItem(row, column, new QTableWidgetItem(cells[column]));
    m_candidates->scrollToBottom();
    m_progress->setValue(row + 1);
    m_count->setText(tr("Step test %1 of at most %2").arg(row + 1).arg(m_progress->maximum()));
    emit runShown(id, QString());
}

// Searches the history newest first and skips runs with other gains or with no captured response.
// The gains are compared as floats, the same conversion addCandidate() uses when it stores a run.
std::optional<int> GainSearchWindow::showRunOf(CurrentLoopGains gains, const QString &note)
{
    // A failed window keeps its last drawing.
    if (!m_window || m_window->hasFailed())
        return std::nullopt;
    for (int row = m_history.runCount() - 1; row >= 0; --row) {
        const StepRun &run = m_history.runAt(row);
        if (run.kp != float(gains.kp) || run.ki != float(gains.ki) || run.stepResponse.isEmpty())
            continue;
        // The span given with the capture is three times the run's test current, so 1.5 A gives
        // 4.5. A run whose test current is not positive gets 0.2.
        const float span = run.testCurrent * 3;
        m_window->showJobCapture({run.stepResponse, span > 0 ? span : 0.2f});
        const int id = m_history.idAt(row);
        emit runShown(id, note);
        return id;
    }
    // No capture of these gains: the one drawn is named for what it is, no longer the drive's.
    return std::nullopt;
}

// The text is kept in m_modelText so that showDesign() can put its line below it. The last
// argument is empty when the fit describes the drive. The residual is a fraction shown as a
// percentage: 0.0123 gives "1.23".
void GainSearchWindow::showModel(const LoopFit::Result &fit)
{
    m_modelText = tr("Model: time constant %1 samples, delay %2 samples, fit residual %3 % of the step%4")
                      .arg(fit.model.timeConstantSamples(), 0, 'f', 1)
                      .arg(fit.model.delay)
                      .arg(fit.residual * 100.0, 0, 'f', 2)
                      .arg(fit.describesDrive ? QString() : tr(": it does not describe the drive"));
    m_model->setText(m_modelText);
}

// Replaces the label with the model text plus one design line, so designs do not pile up. Notes
// appended by the note observer are dropped at the next design.
void GainSearchWindow::showDesign(CurrentLoopGains gains, const StepMetrics &predicted)
{
    m_model->setText(m_modelText + QLatin1Char('\n')
                     + tr("Designed: Kp %1, Ki %2, predicted rise %3 samples, overshoot %4 %")
                           .arg(gains.kp)
                           .arg(gains.ki)
                           .arg(figure(predicted.riseSamples, 1), figure(predicted.overshootPercent, 1)));
}

// The candidate index is used as the table row. This relies on the table holding one row per
// candidate, in order, since run() empties it at the start. Indexes out of range are ignored.
void GainSearchWindow::markBest(int row)
{
    if (row < 0 || row >= m_candidates->rowCount())
        return;
    m_candidates->item(row, Verdict)->setText(tr("best: meets the target"));
    for (int column = 0; column < ColumnCount; ++column) {
        QTableWidgetItem *item = m_candidates->item(row, column);
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
    }
    m_candidates->selectRow(row);
}

QCoro::Task<> GainSearchWindow::run()
{
    // Also ends when the tuning window is gone, before asking its gate.
    if (m_running || !m_window)
        co_return;
    // Across each co_await, this panel or the tuning window may be destroyed; these pointers turn
    // null if that happens.
    QPointer<GainSearchWindow> self(this);
    QPointer<CurrentLoopWindow> window = m_window;
    // Another window's command, or the support bundle, ends first.
    std::optional<ActivityGate::Guard> began = co_await window->beginJobWhenFree(CurrentLoopWindow::Search);
    // The gate may refuse and give no guard. A search that got its turn earlier leaves m_running
    // set, and this one then ends.
    if (!self || !window || !began || m_running)
        co_return;
    ActivityGate::Guard guard = std::move(*began);
    m_cancelAsked = false;
    m_candidates->setRowCount(0);
    // The progress maximum is the test limit; addCandidate() reads it back for its count text.
    m_progress->setRange(0, m_maxTests->value());
    m_progress->setValue(0);
    m_count->setText(tr("Step test 0 of at most %1").arg(m_maxTests->value()));
    say(tr("Reading the drive's gains\u2026"));
    setRunning(true);

    // The target is read once. setRunning(true) has already disabled the inputs, and the observers
    // keep their own copy.
    TuneTarget target;
    target.overshootPercent = float(m_overshoot->value());
    target.testCurrent = float(m_testCurrent->value());
    CurrentLoopDrive drive = window->makeDrive();
    DriveGainSearch search(drive, target, m_maxTests->value());
    // A close of the tuning window cancels the search's operation.
    search.setStopCheck([self, &guard] { return !self || guard.cancelled() || self->m_cancelAsked; });
    // Each capture is drawn only while the tuning window still exists.
    search.setCaptureObserver([window](const CurrentLoopDrive::Capture &capture) {
        if (window)
            window->showJobCapture(capture);
    });
    search.setCandidateObserver([self, target](const GainSearch::Candidate &candidate) {
        if (self)
            self->addCandidate(candidate, target);
    });
    // The model text and the predicted curve of an earlier search are cleared before the new
    // observers can fire.
    m_model->clear();
    window->plot()->setPrediction(std::nullopt);
    search.search().setModelObserver([self](const LoopFit::Result &fit) {
        if (self)
            self->showModel(fit);
    });
    search.search().setDesignObserver([self, window, target](CurrentLoopGains gains, const QVector<float> &predicted) {
        if (self)
            self->showDesign(gains, StepMetrics::of(predicted, target.testCurrent));
        // The predicted response beside the measured ones, dashed.
        if (window)
            window->plot()->setPrediction(StepPlot::Overlay {predicted, QColor(0, 128, 255), true,
                                                             tr("Predicted: Kp %1, Ki %2").arg(gains.kp).arg(gains.ki)});
    });
    search.search().setNoteObserver([self](const QString &text) {
        if (self)
            self->m_model->setText(self->m_model->text() + QLatin1Char('\n') + text);
    });
    const DriveGainSearch::Outcome outcome = co_await search.run();
    // endJob() runs before the check on self, so the job ends even when the panel has gone. Only
    // the Failed outcome counts as a failure.
    if (window)
        window->endJob(guard, outcome == DriveGainSearch::Outcome::Failed);
    if (!self)
        co_return;
    setRunning(false);
    // The gains the search started from; Restore writes them back and the messages name them.
    m_starting = search.starting();
    const QString starting = gainsText(m_starting);
    switch (outcome) {
    case DriveGainSearch::Outcome::Found: {
        // best() is dereferenced only for Found; the other outcomes do not read it.
        const int best = *search.search().best();
        const GainSearch::Candidate &candidate = search.search().candidates().at(best);
        markBest(best);
        m_best = candidate.gains;
        // The best candidate is in the history because addCandidate() stored it, so its run is
        // redrawn as the drive's.
        showRunOf(m_best, tr("in the drive"));
        const QString limit = CandidateChoice::limitNote(candidate.gains);
        say(tr("Best: %1 (rise %2 samples, overshoot %3 %, settled from sample %4), now in the drive's RAM and not "
               "stored in EEPROM. Keep it, or Restore the starting gains (%5).\nChosen by the rule: %6.%7")
                .arg(gainsText(candidate.gains), figure(candidate.judgement.metrics.riseSamples, 1),
                     figure(candidate.judgement.metrics.overshootPercent, 1),
                     figure(candidate.judgement.metrics.settlingSamples, 0, tr("the end")), starting,
                     CandidateChoice::ruleText(target.overshootPercent),
                     limit.isEmpty() ? QString() : QLatin1Char(' ') + limit + QLatin1Char('.')));
        m_keep->setEnabled(true);
        m_restore->setEnabled(true);
        break;
    }
    case DriveGainSearch::Outcome::NotFound:
        // The count is the number of candidates actually measured, which can be below the test
        // limit.
        say(tr("No candidate met the target in %1 step tests; the starting gains (%2) are back in the drive.")
                .arg(search.search().candidates().size())
                .arg(starting));
        break;
    case DriveGainSearch::Outcome::Stopped:
        say(tr("Cancelled; the starting gains (%1) are back in the drive.").arg(starting));
        break;
    case DriveGainSearch::Outcome::Failed:
        say(search.restored() ? tr("The search ended when an exchange gave up; the starting gains (%1) are back in the drive.").arg(starting)
                              : tr("The search ended when an exchange gave up; the drive may hold other gains than it started with."));
        break;
    }
    // Emitted only while the panel still exists; the early returns above emit nothing.
    emit finished();
}

void GainSearchWindow::cancel()
{
    // Only sets the flag that the stop check reads between exchanges; it does nothing when no
    // search runs.
    if (m_running) {
        m_cancelAsked = true;
        say(tr("Cancelling after the running exchange\u2026"));
    }
}

void GainSearchWindow::keep()
{
    m_keep->setEnabled(false);
    m_restore->setEnabled(false);
    // What the drive holds now: the best candidate, or gains a Start or an Enter wrote since.
    const CurrentLoopGains held {int(m_values.currentKp), int(m_values.currentKi)};
    const std::optional<int> run = showRunOf(held, tr("in the drive"));
    say(run ? tr("The drive holds %1 (run %2, drawn on the plot) in its RAM; Write EEprom in the parameter window stores it.")
                  .arg(gainsText(held)).arg(*run)
            : tr("The drive holds %1 in its RAM; Write EEprom in the parameter window stores it.").arg(gainsText(held)));
}

void GainSearchWindow::restore()
{
    // Also checked here so that a call made while the button is off does nothing.
    if (!m_restore->isEnabled() || !m_window)
        return;
    // The buttons go off before asking the gate, so a second click cannot ask twice. Only a
    // Refused answer turns them back on.
    m_keep->setEnabled(false);
    m_restore->setEnabled(false);
    QPointer<GainSearchWindow> self(this);
    const ActivityGate::Answer answer = m_window->requestJob(
        CurrentLoopWindow::RestoreGains, [self](ActivityGate::Guard guard) {
            if (self)
                self->writeStartingGains(std::move(guard));
        });
    if (answer == ActivityGate::Answer::Queued) {
        say(tr("Restore waits for the running command; the starting gains (%1) go back when it has ended.")
                .arg(gainsText(m_starting)));
    } else if (answer == ActivityGate::Answer::Refused) {
        m_keep->setEnabled(true);
        m_restore->setEnabled(true);
        say(tr("Restore is not possible now: the window is closing or Restore already waits."));
    }
}

QCoro::Task<> GainSearchWindow::writeStartingGains(ActivityGate::Guard guard)
{
    QPointer<GainSearchWindow> self(this);
    QPointer<CurrentLoopWindow> window = m_window;
    if (!window)
        co_return;
    CurrentLoopDrive drive = window->makeDrive();
    // A false result counts as a failure in endJob(), which leaves the tuning window disabled as
    // after a failed exchange.
    const bool written = co_await drive.writeGains(m_starting);
    if (window)
        window->endJob(guard, !written);
    if (!self)
        co_return;
    if (!written) {
        say(tr("The starting gains could not be written back."));
    } else if (const std::optional<int> run = showRunOf(m_starting, tr("in the drive"))) {
        say(tr("The starting gains (%1) are back in the drive; run %2 of them is drawn on the plot.")
                .arg(gainsText(m_starting)).arg(*run));
    } else {
        // The plot keeps its last capture but is labelled as no longer the drive's.
        if (window)
            window->plot()->setCaptureLabel(tr("Capture, no longer in the drive"));
        say(tr("The starting gains (%1) are back in the drive; the history has no step test of them.")
                .arg(gainsText(m_starting)));
    }
    emit finished();
}

void GainSearchWindow::closeEvent(QCloseEvent *event)
{
    // Closing the panel during a search cancels it; the starting gains go back.
    cancel();
    QWidget::closeEvent(event);
}
