#pragma once

#include <QSqlQueryModel>

// The rows of table PX318 as the parameter grid shows them: read-only, the
// numbers in their shortest decimal form (1000, 1.05, 0.5), peak current and
// resistance rounded to two decimals.
class ParameterGridModel : public QSqlQueryModel {
    Q_OBJECT
public:
    using QSqlQueryModel::QSqlQueryModel;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};
