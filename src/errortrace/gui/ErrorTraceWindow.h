#pragma once

#include <QCoroTask>
#include <QList>
#include <QWidget>

struct AppState;
class ClockTimer;
class DriveLink;
class FaultHistory;
class FaultIndicator;
class QPushButton;

// Form4, the error trace window: the drive's ten fault records as a grid of
// indicators, one column per record, the red indicators of the most recent
// record blinking one after the other; "Clear All" clears the history and
// reads it back.
//
// busy is raised while the window loads and while a blink pass runs. A close
// request that finds it raised only lowers it and is refused; a pass that
// sees it lowered closes the window after its current 200 ms wait.
class ErrorTraceWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int indicatorCount = 160;
    static constexpr int blinkIntervalMs = 200;

    // Starts loading the history at once. Messages of the exchanges come
    // from the drive link.
    ErrorTraceWindow(DriveLink &link, AppState &appState, QWidget *parent = nullptr);
    ~ErrorTraceWindow() override;

    bool isBusy() const { return m_busy; }
    bool isLoading() const { return m_loadsRunning > 0; }
    bool isPassRunning() const { return m_passRunning; }
    FaultIndicator *indicator(int number) const { return m_indicators.value(number); }
    ClockTimer *blinkTimer() const { return m_timer; }

    // Each completes when its work has ended.
    QCoro::Task<> load();
    QCoro::Task<> clearAll();
    QCoro::Task<> timerPass();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void showHistory(const FaultHistory &history);
    // Tells the main window that a close refused earlier would now succeed.
    void announceIfClosable();

    DriveLink &m_link;
    AppState &m_appState;

    QList<FaultIndicator *> m_indicators;
    QPushButton *m_clearAll = nullptr;
    ClockTimer *m_timer = nullptr;

    bool m_busy = false;
    bool m_passRunning = false;
    int m_loadsRunning = 0;
    bool m_closeRefused = false; // refused and not yet followed by a close or an announcement
};
