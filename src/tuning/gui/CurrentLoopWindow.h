#pragma once

#include "shell/ActivityGate.h"
#include "tuning/CurrentLoopDrive.h"
#include "tuning/StepRun.h"

#include <QCoroTask>
#include <QPointer>
#include <QVector>
#include <QWidget>

struct AppState;
struct TuningValues;
class CaptureExport;
class DriveLink;
class FileDialogs;
class Messages;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class StatusText;
class StepPlot;

// Form1, the current-loop tuning window: Kp, Ki and the test current, the
// step test with its captured response drawn in the plot, and "Auto", which
// lets the drive choose its gains and closes the window.
//
// Every close sends register 2 <- 0 first; one that comes while an exchange
// of the window runs waits for that exchange to end (a step test ends after
// it). Enter in a gain box while Start runs is carried out after Start, and
// Start clicked while a gain is written after that write; Auto, and Start
// during Auto, are refused (disabled). After a failure the window stays
// disabled until it is closed.
class CurrentLoopWindow : public QWidget {
    Q_OBJECT
public:
    CurrentLoopWindow(DriveLink &link, AppState &appState, StatusText &status, Messages &messages,
                      TuningValues &values, QWidget *parent = nullptr);
    ~CurrentLoopWindow() override;

    StepPlot *plot() const { return m_plot; }
    // Offers the export of a capture as a CSV file and a PNG picture through
    // these dialogs; without them the export buttons stay hidden.
    void setFileDialogs(FileDialogs *dialogs);
    QTimer *dataSource() const { return m_dataSource; }
    bool isBusy() const;
    bool hasFailed() const;
    ActivityGate *gate() const { return m_gate; }

    // The window's actions, as its gate knows them.
    // Search and WriteGains are the tuning workbench's: the gain search, and
    // gains written back from the step history; RestoreGains is the search's
    // Restore of the starting gains, which is never dropped.
    enum Action { Load, EnterKp, EnterKi, Start, Auto, Search, WriteGains, RestoreGains, EnterTestCurrent };

    // The window's commands, as its buttons run them; each completes when the
    // command has ended.
    QCoro::Task<> start();
    QCoro::Task<> autoTune();

    // A job of the workbench (Search or WriteGains) runs as an operation of
    // the window, through its gate: it waits while another window or the
    // program holds the drive (the window's notice says so), none when the
    // gate refuses it. While it runs the status panel shows the link busy; a
    // search also keeps the gain boxes read-only. endJob(failed) ends it;
    // after an exchange gave up the window stays disabled as after a failed Start.
    QCoro::Task<std::optional<ActivityGate::Guard>> beginJobWhenFree(Action action);
    // The same for a job that may wait for the running command (Restore):
    // `run` receives its guard when its turn comes.
    ActivityGate::Answer requestJob(Action action, std::function<void(ActivityGate::Guard)> run);
    void endJob(ActivityGate::Guard &guard, bool failed);
    // The drive side on the window's boxes and values.
    CurrentLoopDrive makeDrive();
    // A capture taken by a job, shown as a Start shows its own.
    void showJobCapture(const CurrentLoopDrive::Capture &capture);

signals:
    // A command, load or close of the window has ended.
    void operationFinished();
    // A Start took a capture: the run with its gains, test current and figures.
    void captureTaken(const StepRun &run);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showJobRunning(Action action);
    void buildControls();
    void declareActions();
    void fail();
    void showCapture(const CurrentLoopDrive::Capture &capture);
    void showMetrics();
    void showPointer(double sample, double amperes);
    bool keyPressed(int box, int key);
    QCoro::Task<> load();
    void requestEnter(int box);
    QCoro::Task<> enterGain(int box, QString typed, ActivityGate::Guard guard);
    void takeTestCurrent(const QString &typed);
    QCoro::Task<> runStart(ActivityGate::Guard guard);
    QCoro::Task<> leaveTestMode();

    DriveLink &m_link;
    AppState &m_appState;
    StatusText &m_status;
    Messages &m_messages;
    TuningValues &m_values;

    StepPlot *m_plot = nullptr;
    QLineEdit *m_boxes[3] {};
    QPushButton *m_start = nullptr;
    QPushButton *m_auto = nullptr;
    QTimer *m_dataSource = nullptr;
    QLabel *m_pointerReadout = nullptr;
    QLabel *m_metrics = nullptr;
    CaptureExport *m_export = nullptr;
    QPushButton *m_exportCsv = nullptr;
    QPushButton *m_exportPicture = nullptr;
    QPushButton *m_fit = nullptr;

    ActivityGate *m_gate = nullptr;
};
