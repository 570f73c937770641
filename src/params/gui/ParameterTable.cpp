/*
 * Keeps table PX318 in an in-memory SQLite database on a connection of its own and feeds a
 * ParameterGridModel from it. The constructor opens the connection and creates the empty table. If
 * the driver is missing or a step fails, the table stays closed, and every other method then does
 * nothing or returns false or zero. Rows change only through addRow and deleteLastRows, and the
 * model shows them only after refresh. close() releases the model's query before it removes the
 * connection.
 */
#include "params/gui/ParameterTable.h"

#include "params/gui/ParameterGridModel.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtDebug>

namespace {
const QString selectRows = QStringLiteral(
    "SELECT \"Parameter\", \"Value\", \"Setting Range\", \"Default Parameters\" FROM PX318 ORDER BY rowid");

// Qt connection names are global to the program, so a counter gives each table its own name. Each
// ":memory:" connection opens a separate SQLite database, so two windows never share rows or
// remove each other's connection.
QString nextConnectionName()
{
    static int opened = 0;
    return QStringLiteral("tunevo-PX318-%1").arg(++opened);
}
} // namespace

ParameterTable::ParameterTable(QObject *parent, const QString &driver)
    : QObject(parent)
    , m_connection(nextConnectionName())
    , m_model(new ParameterGridModel(this))
{
    // The missing driver's name is kept for the window to report, and m_open stays false.
    if (!QSqlDatabase::isDriverAvailable(driver)) {
        m_missingDriver = driver;
        return;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, m_connection);
    db.setDatabaseName(QStringLiteral(":memory:"));
    // On a failed open, m_open stays false, so the window works with an empty grid.
    if (!db.open()) {
        qWarning() << "The parameter table could not be opened:" << db.lastError().text();
        return;
    }
    QSqlQuery create(db);
    if (!create.exec(QStringLiteral("CREATE TABLE PX318 (\"Parameter\" TEXT, \"Value\" REAL, "
                                    "\"Setting Range\" TEXT, \"Default Parameters\" REAL)"))) {
        qWarning() << "The parameter table could not be created:" << create.lastError().text();
        return;
    }
    m_open = true;
    refresh();
}

ParameterTable::~ParameterTable()
{
    close();
}

QAbstractItemModel *ParameterTable::model() const
{
    return m_model;
}

bool ParameterTable::addRow(const QString &name, float value, const QString &rangeText, float defaultValue)
{
    if (!m_open)
        return false;
    QSqlQuery insert(QSqlDatabase::database(m_connection, false));
    insert.prepare(QStringLiteral("INSERT INTO PX318 (\"Parameter\", \"Value\", \"Setting Range\", "
                                  "\"Default Parameters\") VALUES (?, ?, ?, ?)"));
    insert.addBindValue(name);
    insert.addBindValue(double(value));
    insert.addBindValue(rangeText);
    insert.addBindValue(double(defaultValue));
    return insert.exec();
}

bool ParameterTable::deleteLastRows(int count)
{
    if (!m_open)
        return false;
    QSqlQuery remove(QSqlDatabase::database(m_connection, false));
    // Takes the rowids of the newest rows, highest rowid first. A count larger than the table
    // deletes every row; zero deletes none.
    remove.prepare(QStringLiteral(
        "DELETE FROM PX318 WHERE rowid IN (SELECT rowid FROM PX318 ORDER BY rowid DESC LIMIT ?)"));
    remove.addBindValue(count);
    return remove.exec();
}

void ParameterTable::refresh()
{
    if (!m_open)
        return;
    m_model->setQuery(QSqlQuery(selectRows, QSqlDatabase::database(m_connection, false)));
    // QSqlQueryModel loads rows in batches, so every row is fetched now and the view and its row
    // count cover the whole table.
    while (m_model->canFetchMore())
        m_model->fetchMore();
}

int ParameterTable::rowCount() const
{
    if (!m_open)
        return 0;
    QSqlQuery count(QStringLiteral("SELECT COUNT(*) FROM PX318"), QSqlDatabase::database(m_connection, false));
    // Counts in SQL rather than asking the model, so rows added since the last refresh are
    // included.
    return count.next() ? count.value(0).toInt() : 0;
}

void ParameterTable::close()
{
    // An emptied connection name marks the table as closed, so the destructor's call after an
    // explicit close() returns at once.
    if (m_connection.isEmpty())
        return;
    m_open = false;
    m_model->clear(); // the model's query must let go of the connection first
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
    m_connection.clear();
}
