/*
 * Holds, for each row, the grid value, the register word that value encodes to, and the word last
 * read from the drive, and answers which rows differ. setValues replaces the grid side and clears
 * the write marks. recordWrite replaces every drive word with the read-back and marks each row as
 * written or not taken. values and driveValues turn the rows back into whole value sets.
 */
#include "params/ParameterComparison.h"

ParameterComparison::ParameterComparison(const QStringList &names, const ParameterValues &values,
                                         const std::array<quint16, parameterCount> &driveWords)
{
    for (int row = 0; row < parameterCount; ++row) {
        Row &entry = m_rows[size_t(row)];
        // A missing or short names list falls back to the register map's name for that row.
        entry.name = names.value(row, parameterSet()[row].name);
        entry.driveWord = driveWords[size_t(row)];
    }
    setValues(values);
}

bool ParameterComparison::differs(int row) const
{
    const Row &entry = m_rows[size_t(row)];
    // A row missing either word counts as differing, never as equal.
    return !entry.word || !entry.driveWord || *entry.word != *entry.driveWord;
}

QList<int> ParameterComparison::differingRows() const
{
    QList<int> rows;
    for (int row = 0; row < parameterCount; ++row) {
        if (differs(row))
            rows << row;
    }
    return rows;
}

bool ParameterComparison::everyDriveWordKnown() const
{
    for (const Row &entry : m_rows) {
        if (!entry.driveWord)
            return false;
    }
    return true;
}

ParameterValues ParameterComparison::values() const
{
    ParameterValues values {};
    for (int row = 0; row < parameterCount; ++row)
        values[size_t(row)] = m_rows[size_t(row)].value;
    return values;
}

std::optional<ParameterValues> ParameterComparison::driveValues() const
{
    ParameterValues values {};
    for (int row = 0; row < parameterCount; ++row) {
        const Row &entry = m_rows[size_t(row)];
        // One unknown drive word makes the whole set unavailable rather than partly filled.
        if (!entry.driveWord)
            return std::nullopt;
        values[size_t(row)] = parameterSet()[row].exactValue(*entry.driveWord);
    }
    return values;
}

void ParameterComparison::setValues(const ParameterValues &values)
{
    for (int row = 0; row < parameterCount; ++row) {
        Row &entry = m_rows[size_t(row)];
        entry.value = values[size_t(row)];
        entry.word = parameterSet()[row].registerWord(entry.value);
        // New grid values clear the marks of any earlier write, since those marks belong to the
        // old values.
        entry.written = false;
        entry.notTaken = false;
    }
}

void ParameterComparison::recordWrite(const QList<int> &rows, const QList<int> &rowsNotTaken,
                                      const std::array<std::optional<quint16>, parameterCount> &readBack)
{
    for (int row = 0; row < parameterCount; ++row) {
        Row &entry = m_rows[size_t(row)];
        entry.notTaken = rowsNotTaken.contains(row);
        // A row listed both as written and as not taken counts only as not taken.
        entry.written = rows.contains(row) && !entry.notTaken;
        // What the drive held before the write says nothing about it now: every
        // register is read again, so one changed meanwhile shows too.
        entry.driveWord = readBack[size_t(row)];
    }
}

QList<int> ParameterComparison::rowsNotTaken() const
{
    QList<int> rows;
    for (int row = 0; row < parameterCount; ++row) {
        if (m_rows[size_t(row)].notTaken)
            rows << row;
    }
    return rows;
}

QString ParameterComparison::rowName(int row)
{
    // This uses the register map's name and register number, whatever name the grid's names list
    // gives the row.
    return QStringLiteral("%1 (register %2)").arg(parameterSet()[row].name).arg(parameterSet()[row].reg);
}
