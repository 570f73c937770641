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
class QScrollArea;
class QSpinBox;
class QTableView;
class Questions;
class StepHistory;
class StepHistoryModel;
class StepPlot;
struct StepRun;

// The step history beside the tuning window: every run with its gains and
// figures; ticked runs drawn on the plot in their colours with a legend; one
// run the reference (drawn dashed, the others' figures as differences from
// it); the settling band and the cursors A and B (set here or dragged on the
// plot) with a reading for every drawn run; "Use these gains" writes a run's
// gains to the drive after asking; the history saved to and opened from a
// file. Its size follows its content once: ticking an option never widens it.
class StepHistoryWindow : public QWidget {
    Q_OBJECT
public:
    StepHistoryWindow(CurrentLoopWindow &window, StepHistory &history, Messages &messages, Questions &questions,
                      FileDialogs &dialogs);
    // Takes its drawings (runs, band, cursors) off the plot.
    ~StepHistoryWindow() override;

    StepHistoryModel *model() const { return m_model; }
    // The run selected in the table, else the latest; -1 when there is none.
    int focusedId() const;
    void select(int id);

    QCoro::Task<> useGains();
    QCoro::Task<> open();
    QCoro::Task<> save();

private:
    void buildControls();
    void sizeToContent();
    void updateDrawing();
    void updateButtons();
    void updateCursorReadout();
    const StepRun *focusedRun() const;
    // The runs drawn on the plot (ticked or the reference), oldest first.
    QList<int> drawnIds() const;

    QPointer<CurrentLoopWindow> m_window;
    QPointer<StepPlot> m_plot;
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
    QScrollArea *m_cursorScroll = nullptr;
    int m_selectedBeforeReset = -1;
};
