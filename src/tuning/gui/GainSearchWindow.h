#pragma once

#include "shell/ActivityGate.h"
#include "tuning/CurrentLoopGains.h"
#include "tuning/GainSearch.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class CurrentLoopWindow;
class QDoubleSpinBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;
class StepHistory;
struct TuningValues;

// "Tune to target…": asks for the overshoot target and the test current, then
// runs the guided gain search on the drive as an operation of the tuning
// window. Each candidate is drawn on the plot and listed as it is measured,
// with a progress bar and the count of tests, and kept in the step history.
// Cancel (or closing the tuning window) ends the search after the running
// exchange and writes the starting gains back. At the end the best candidate
// is marked and in the drive's RAM: Keep leaves it there, Restore writes the
// starting gains back. Candidates carry their run numbers of the step
// history; after the search, Keep and Restore the plot shows the history's run
// of the gains the drive then holds, named so in its legend.
class GainSearchWindow : public QWidget {
    Q_OBJECT
public:
    GainSearchWindow(CurrentLoopWindow &window, StepHistory &history, const TuningValues &values);

    bool isRunning() const { return m_running; }

    QCoro::Task<> run();
    void cancel();
    void keep();
    // Waits for a running command of the window (Start, Auto, an entry),
    // saying so; it is never dropped once given.
    void restore();

signals:
    // The search (or a Restore) has ended.
    void finished();
    // The plot's capture is now this run of the history; the note says why ("in the drive").
    void runShown(int id, const QString &note);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QCoro::Task<> writeStartingGains(ActivityGate::Guard guard);
    void buildControls();
    void addCandidate(const GainSearch::Candidate &candidate, const TuneTarget &target);
    void markBest(int row);
    void showModel(const LoopFit::Result &fit);
    void showDesign(CurrentLoopGains gains, const StepMetrics &predicted);
    void setRunning(bool running);
    void updateRun();
    void say(const QString &text);
    // Draws the latest run of the history with these gains as the capture;
    // its run number, or none when the history has no such run.
    std::optional<int> showRunOf(CurrentLoopGains gains, const QString &note);

    QPointer<CurrentLoopWindow> m_window;
    StepHistory &m_history;
    const TuningValues &m_values;

    QDoubleSpinBox *m_overshoot = nullptr;
    QDoubleSpinBox *m_testCurrent = nullptr;
    QSpinBox *m_maxTests = nullptr;
    QPushButton *m_run = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_keep = nullptr;
    QPushButton *m_restore = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_count = nullptr;
    QTableWidget *m_candidates = nullptr;
    QLabel *m_result = nullptr;
    QLabel *m_model = nullptr;
    QString m_modelText;

    bool m_running = false;
    bool m_cancelAsked = false;
    CurrentLoopGains m_starting;
    CurrentLoopGains m_best;
};
