#pragma once

#include <QCoroTask>
#include <QList>
#include <QWidget>

struct AppState;
class ActivityGate;
class ClockTimer;
class DriveLink;
class FaultHistory;
class FaultHistoryTransfer;
class FaultIndicator;
class QPushButton;

// Form4, the error trace window: the drive's ten fault records as a grid of
// indicators, one column per record, the red indicators of the most recent
// record blinking one after the other; "Clear All" clears the history and
// reads it back.
//
// busy is raised while the window loads and while a blink pass runs (its
// activity gate holds closes meanwhile). A close request that finds it raised
// only lowers it and is refused; a pass that sees it lowered closes the window
// after its current 200 ms wait. Clear All runs once at a time.
class ErrorTraceWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int indicatorCount = 160;
    static constexpr int blinkIntervalMs = 200;

    // Starts loading the history at once. Messages of the exchanges come
    // from the drive link.
    ErrorTraceWindow(DriveLink &link, AppState &appState, QWidget *parent = nullptr);
    ~ErrorTraceWindow() override;

    bool isBusy() const;
    bool isLoading() const;
    bool isPassRunning() const;
    ActivityGate *gate() const { return m_gate; }

    // The window's actions, as its gate knows them.
    enum Action { Load, ClearAll, BlinkPass };
    FaultIndicator *indicator(int number) const { return m_indicators.value(number); }
    ClockTimer *blinkTimer() const { return m_timer; }

    // Each completes when its work has ended.
    QCoro::Task<> load();
    // Clear All's read of the cleared history, in the port session of the clear.
    QCoro::Task<> reload(FaultHistoryTransfer &transfer);
    QCoro::Task<> clearAll();
    QCoro::Task<> timerPass();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void declareActions();
    void showHistory(const FaultHistory &history);

    DriveLink &m_link;
    AppState &m_appState;

    QList<FaultIndicator *> m_indicators;
    QPushButton *m_clearAll = nullptr;
    ClockTimer *m_timer = nullptr;

    ActivityGate *m_gate = nullptr;
};
