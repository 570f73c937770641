#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class CurrentLoopWindow;
class FileDialogs;
class Messages;
class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableView;
class Questions;
class StepHistory;
class StepHistoryModel;
struct StepRun;

// The step history beside the tuning window: every run with its gains and
// figures; ticked runs drawn on the plot in their colours with a legend; one
// run the reference (drawn dashed, the others' figures as differences from
// it); the settling band and the cursors A and B; "Use these gains" writes a
// run's gains to the drive after asking; the history saved to and opened from
// a file.
class StepHistoryWindow : public QWidget {
    Q_OBJECT
public:
    StepHistoryWindow(CurrentLoopWindow &window, StepHistory &history, Messages &messages, Questions &questions,
                      FileDialogs &dialogs);

    StepHistoryModel *model() const { return m_model; }
    // The run selected in the table, else the latest; -1 when there is none.
    int focusedId() const;
    void select(int id);

    QCoro::Task<> useGains();
    QCoro::Task<> open();
    QCoro::Task<> save();

private:
    void buildControls();
    void updateDrawing();
    void updateButtons();
    void updateCursorReadout();
    const StepRun *focusedRun() const;

    QPointer<CurrentLoopWindow> m_window;
    StepHistory &m_history;
    Messages &m_messages;
    Questions &m_questions;
    FileDialogs &m_dialogs;
    StepHistoryModel *m_model = nullptr;
    QTableView *m_table = nullptr;
    QPushButton *m_reference = nullptr;
    QPushButton *m_noReference = nullptr;
    QPushButton *m_useGains = nullptr;
    QCheckBox *m_band = nullptr;
    QCheckBox *m_cursors = nullptr;
    QSpinBox *m_cursorA = nullptr;
    QSpinBox *m_cursorB = nullptr;
    QLabel *m_cursorReadout = nullptr;
    int m_selectedBeforeReset = -1;
};
