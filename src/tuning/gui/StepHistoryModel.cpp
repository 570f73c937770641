/*
 * Presents the runs of a StepHistory as a table model: one row per run, in the order the history
 * gives them, and columns fixed by the Column enum. The model keeps no copy of the runs. Row
 * counts, ids and figures are read from the history on each request. The model itself holds only
 * the ids ticked for drawing and the optional reference id. When the history changes, the model
 * resets and drops any ticks or reference whose runs are gone, and reports drawing changes through
 * drawingChanged.
 */
#include "tuning/gui/StepHistoryModel.h"

#include "params/Numbers.h"
#include "tuning/StepHistory.h"
#include "tuning/gui/StepPlotColours.h"

#include <QDateTime>
#include <QFont>


namespace {
// Widens an optional number of any type to an optional double and keeps an empty optional empty,
// so metrics of different types share one formatting path.
template<typename T>
std::optional<double> asDouble(const std::optional<T> &value)
{
    return value ? std::optional<double>(double(*value)) : std::nullopt;
}

// Picks the metric that a figure column shows. Any other column gives nothing, which figure() then
// shows as a dash.
std::optional<double> figureOf(const StepRun &run, int column)
{
    switch (column) {
    case StepHistoryModel::Rise: return asDouble(run.metrics.riseSamples);
    case StepHistoryModel::Overshoot: return asDouble(run.metrics.overshootPercent);
    case StepHistoryModel::Settling: return asDouble(run.metrics.settlingSamples);
    case StepHistoryModel::Error: return asDouble(run.metrics.steadyStateError);
    default: return std::nullopt;
    }
}

// Decimal places for each figure column: Settling is a whole sample number, Error gets three and
// the rest get one, so an overshoot of 12.345 shows as 12.3.
int decimalsOf(int column)
{
    switch (column) {
    case StepHistoryModel::Settling: return 0;
    case StepHistoryModel::Error: return 3;
    default: return 1;
    }
}

// A run taken today shows only its local time of day, and a run from any other day also shows the
// date, which keeps the column short within one session.
QString timeText(const QDateTime &taken)
{
    const QDateTime local = taken.toLocalTime();
    return local.date() == QDate::currentDate() ? local.toString(QStringLiteral("HH:mm:ss"))
                                                : local.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}
} // namespace

StepHistoryModel::StepHistoryModel(StepHistory &history, QObject *parent)
    : QAbstractTableModel(parent)
    , m_history(history)
{
    // Every change to the history resets the whole table through historyChanged, instead of
    // inserting or removing single rows.
    connect(&m_history, &StepHistory::changed, this, &StepHistoryModel::historyChanged);
}

QColor StepHistoryModel::colourOf(int id)
{
    return StepPlotColours::ofRun(id);
}

// The pruning sits inside the reset, so views that re-read after endResetModel see ticks and a
// reference that already match the new rows. Both are kept by id, so a run that survives keeps
// them even if its row moves.
void StepHistoryModel::historyChanged()
{
    beginResetModel();
    bool dropped = false;
    for (auto it = m_drawn.begin(); it != m_drawn.end();) {
        // indexOf gives a negative row for an id that is no longer in the history.
        if (m_history.indexOf(*it) < 0) {
            it = m_drawn.erase(it);
            dropped = true;
        } else {
            ++it;
        }
    }
    if (m_reference && m_history.indexOf(*m_reference) < 0) {
        m_reference.reset();
        dropped = true;
    }
    endResetModel();
    // drawingChanged goes out only when something drawn was removed; the reset alone already makes
    // views re-read.
    if (dropped)
        emit drawingChanged();
}

int StepHistoryModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: any valid parent has no rows below it.
    return parent.isValid() ? 0 : m_history.runCount();
}

int StepHistoryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

int StepHistoryModel::idAt(int row) const
{
    // Rows out of range give -1, which matches no run. Callers can therefore pass the row of an
    // invalid current index, which is -1, without checking it first.
    return row >= 0 && row < m_history.runCount() ? m_history.idAt(row) : -1;
}

int StepHistoryModel::rowOf(int id) const
{
    return m_history.indexOf(id);
}

const StepRun *StepHistoryModel::runAt(int row) const
{
    // Gives nullptr for any row outside the history instead of indexing it.
    return row >= 0 && row < m_history.runCount() ? &m_history.runAt(row) : nullptr;
}

// With a reference run, each figure shows as a signed difference from the reference's figure in
// the same column, using that column's decimals. The reference row itself, and any column where
// either value is missing, shows the plain value. Example: an overshoot of 12.5 against a
// reference of 15.0 shows −2.5, and a Settling of 40 against 40 shows +0.
QVariant StepHistoryModel::figure(const StepRun &run, int column) const
{
    const std::optional<double> value = figureOf(run, column);
    // A missing settling sample shows as not settled and any other missing figure as a dash; no
    // difference is ever computed from a missing value.
    if (!value)
        return column == Settling ? tr("not settled") : tr("-");
    // The reference is looked up by id on every call, so it always reflects the current history.
    const StepRun *reference = m_reference ? m_history.find(*m_reference) : nullptr;
    // Comparing pointers finds the reference row itself, which keeps its absolute figures.
    if (!reference || reference == &run)
        return QString::number(*value, 'f', decimalsOf(column));
    const std::optional<double> base = figureOf(*reference, column);
    if (!base)
        return QString::number(*value, 'f', decimalsOf(column));
    // A zero difference counts as positive and shows "+"; a negative one uses the typographic
    // minus sign.
    const double difference = *value - *base;
    return (difference >= 0 ? QStringLiteral("+") : QStringLiteral("\u2212"))
        + QString::number(std::abs(difference), 'f', decimalsOf(column));
}

// Every role is keyed on the row's run id rather than on the row, so ticks and the reference
// follow their run. Only the Draw column carries the check box and the colour swatch. The
// reference row is bold in every column and has a tooltip in every column.
QVariant StepHistoryModel::data(const QModelIndex &index, int role) const
{
    const StepRun *run = runAt(index.row());
    if (!run)
        return {};
    const int id = idAt(index.row());
    const bool isReference = m_reference == id;
    if (role == Qt::CheckStateRole && index.column() == Draw)
        return m_drawn.contains(id) ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::DecorationRole && index.column() == Draw)
        return colourOf(id);
    if (role == Qt::ToolTipRole && isReference)
        return tr("The reference: the other runs show their figures as differences from this one");
    if (role == Qt::FontRole && isReference) {
        QFont font;
        font.setBold(true);
        return font;
    }
    // The accessible text is the same as the display text, so assistive tools read the same
    // figures.
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    switch (index.column()) {
    // Draw shows only its tick and colour, no text.
    case Draw: return {};
    case Number: return isReference ? tr("%1 (reference)").arg(id) : QString::number(id);
    case Time: return timeText(run->taken);
    case Source: return run->shownSource();
    case Kp: return Numbers::shortestText(run->kp);
    case Ki: return Numbers::shortestText(run->ki);
    case TestCurrent: return Numbers::shortestText(run->testCurrent);
    // Rise, Overshoot, Settling and Error all go through figure().
    default: return figure(*run, index.column());
    }
}

QVariant StepHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal headers have text; rows have no header.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Draw: return tr("Draw");
    case Number: return tr("Run");
    case Time: return tr("Time");
    case Source: return tr("Source");
    case Kp: return tr("Kp");
    case Ki: return tr("Ki");
    case TestCurrent: return tr("I-test\n(A)");
    // The long names on two lines: every column shows whole in a window beside the plot.
    case Rise: return tr("Rise 10-90 %\n(samples)");
    case Overshoot: return tr("Overshoot\n(%)");
    case Settling: return tr("Within 2 %\nfrom (sample)");
    case Error: return tr("Error\n(A)");
    default: return {};
    }
}

// Only the Draw column adds ItemIsUserCheckable to the default flags, which lets a view toggle the
// tick and call setData.
Qt::ItemFlags StepHistoryModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.column() == Draw)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

// Accepts only a check state on the Draw cell of an existing row. The tick is stored by id through
// setDrawn, which emits the signals.
bool StepHistoryModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || index.column() != Draw || !runAt(index.row()))
        return false;
    setDrawn(idAt(index.row()), value.toInt() == Qt::Checked);
    return true;
}

void StepHistoryModel::setDrawn(int id, bool drawn)
{
    const int row = rowOf(id);
    // An unknown id, or a request that matches the current state, changes nothing and emits
    // nothing, so a repeated tick causes no redraw.
    if (row < 0 || drawn == m_drawn.contains(id))
        return;
    if (drawn)
        m_drawn.insert(id);
    else
        m_drawn.remove(id);
    // Only the Draw cell of that row changes, and only its check state.
    emit dataChanged(index(row, Draw), index(row, Draw), {Qt::CheckStateRole});
    emit drawingChanged();
}

// An id that is not in the history counts as clearing the reference. A real change repaints every
// cell, because every row's figures are differences from the reference, and the old and new
// reference rows change their font and label.
void StepHistoryModel::setReference(std::optional<int> id)
{
    if (id && rowOf(*id) < 0)
        id.reset();
    if (id == m_reference)
        return;
    m_reference = id;
    // An empty table has no cell to name, so no dataChanged goes out for it; drawingChanged still
    // does.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
    emit drawingChanged();
}
