#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QSet>
#include <optional>

class StepHistory;
struct StepRun;

// The step history as a table: one row a run, oldest first, with its gains,
// test current and figures; a tick draws the run on the plot. With a
// reference run the other rows show their figures as differences from it.
class StepHistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Draw, Number, Time, Source, Kp, Ki, TestCurrent, Rise, Overshoot, Settling, Error, ColumnCount };

    explicit StepHistoryModel(StepHistory &history, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    int idAt(int row) const;
    int rowOf(int id) const;
    const StepRun *runAt(int row) const;

    bool isDrawn(int id) const { return m_drawn.contains(id); }
    void setDrawn(int id, bool drawn);
    std::optional<int> reference() const { return m_reference; }
    void setReference(std::optional<int> id);

    // Each run keeps its colour whatever else is drawn.
    static QColor colourOf(int id);

signals:
    // What the plot should draw changed: a tick, the reference, or runs dropped.
    void drawingChanged();

private:
    void historyChanged();
    QVariant figure(const StepRun &run, int column) const;

    StepHistory &m_history;
    QSet<int> m_drawn;
    std::optional<int> m_reference;
};
