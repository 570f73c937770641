#pragma once

#include <QObject>
#include <QString>

class QAbstractItemModel;
class ParameterGridModel;

// Table PX318, the backing store of the parameter grid: fields "Parameter",
// "Value", "Setting Range" and "Default Parameters", in an SQLite database in
// memory that belongs to one window and goes away with it.
class ParameterTable : public QObject {
    Q_OBJECT
public:
    static inline const QString defaultDriver = QStringLiteral("QSQLITE");

    explicit ParameterTable(QObject *parent = nullptr, const QString &driver = defaultDriver);
    ~ParameterTable() override;

    QAbstractItemModel *model() const;
    bool isOpen() const { return m_open; }
    // Set when the table could not be made because the database driver is missing.
    QString missingDriver() const { return m_missingDriver; }

    // Values go in as bound values: a name from a file is data, never SQL.
    bool addRow(const QString &name, float value, const QString &rangeText, float defaultValue);
    // Removes the rows added last, newest first.
    bool deleteLastRows(int count);
    // Shows the table's current rows in the model.
    void refresh();
    int rowCount() const;

    void close();

private:
    QString m_connection;
    ParameterGridModel *m_model;
    bool m_open = false;
    QString m_missingDriver;
};
