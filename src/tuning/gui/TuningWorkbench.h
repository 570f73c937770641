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
// history and "Tune to target…". Inside the main window each opens in a child
// window of its own placed beside the current-loop window, sized for its
// content; a current-loop window standing alone gets them as tool windows
// beside it. The workbench lives as long as the window and closes its windows
// with it.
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

    ~TuningWorkbench() override;

private:
    TuningWorkbench(CurrentLoopWindow &window, Services services);
    void updateButtons();
    void present(QWidget *content);
    // A run of the history now drawn as the capture (a Start's own, or the
    // run whose gains the drive holds): named in the plot's legend.
    void nameCapture(int id, const QString &note);

    CurrentLoopWindow &m_window;
    Services m_services;
    QPushButton *m_historyButton = nullptr;
    QPushButton *m_searchButton = nullptr;
    QPointer<StepHistoryWindow> m_historyWindow;
    QPointer<GainSearchWindow> m_searchWindow;
};
