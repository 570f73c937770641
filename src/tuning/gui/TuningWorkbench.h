#pragma once

#include <QObject>
#include <QPointer>

class CurrentLoopWindow;
class FileDialogs;
class GainSearchWindow;
class Messages;
class QPushButton;
class Questions;
class StepHistory;
class StepHistoryWindow;
struct TuningValues;

// The tuning workbench on a current-loop window: every capture of a Start
// goes into the step history, and two buttons beside the plot open the
// history and "Tune to target…". It lives as long as the window.
class TuningWorkbench : public QObject {
    Q_OBJECT
public:
    struct Services {
        StepHistory &history;
        const TuningValues &values;
        Messages &messages;
        Questions &questions;
        FileDialogs &dialogs;
    };

    static TuningWorkbench *attach(CurrentLoopWindow &window, Services services);

    StepHistoryWindow *showHistory();
    GainSearchWindow *showSearch();
    QPushButton *historyButton() const { return m_historyButton; }
    QPushButton *searchButton() const { return m_searchButton; }

private:
    TuningWorkbench(CurrentLoopWindow &window, Services services);
    void updateButtons();

    CurrentLoopWindow &m_window;
    Services m_services;
    QPushButton *m_historyButton = nullptr;
    QPushButton *m_searchButton = nullptr;
    QPointer<StepHistoryWindow> m_historyWindow;
    QPointer<GainSearchWindow> m_searchWindow;
};
