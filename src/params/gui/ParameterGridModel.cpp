#include "params/gui/ParameterGridModel.h"

#include "params/Numbers.h"
#include "params/ParameterSet.h"

namespace {
constexpr int valueColumn = 1;
constexpr int defaultColumn = 3;
} // namespace

QVariant ParameterGridModel::data(const QModelIndex &index, int role) const
{
    // The narrow columns cut long names and range texts; the whole text shows
    // when the pointer rests on a cell.
    if (role == Qt::ToolTipRole)
        return data(index, Qt::DisplayRole);
    const QVariant stored = QSqlQueryModel::data(index, role);
    const bool numberColumn = index.column() == valueColumn || index.column() == defaultColumn;
    if (role != Qt::DisplayRole || !numberColumn || stored.isNull())
        return stored;
    // The fields hold single-precision values; show them as such. A scaled
    // value is held exactly (so Write RAM sends the word that was read) and
    // shown with two decimals.
    const float value = float(stored.toDouble());
    const int row = index.row();
    if (index.column() == valueColumn && row >= 0 && row < parameterCount)
        return Numbers::shortestText(parameterSet()[row].shownValue(value));
    return Numbers::shortestText(value);
}
