#include "params/gui/ParameterGridModel.h"

#include "params/Numbers.h"

namespace {
constexpr int valueColumn = 1;
constexpr int defaultColumn = 3;
} // namespace

QVariant ParameterGridModel::data(const QModelIndex &index, int role) const
{
    const QVariant stored = QSqlQueryModel::data(index, role);
    const bool numberColumn = index.column() == valueColumn || index.column() == defaultColumn;
    if (role != Qt::DisplayRole || !numberColumn || stored.isNull())
        return stored;
    // The fields hold single-precision values; show them as such.
    return Numbers::shortestText(float(stored.toDouble()));
}
