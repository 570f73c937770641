#pragma once

#include "params/ParameterSet.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// A parameter set held by the tool (the grid, a parameter file) beside what
// the drive holds. Values compare as the register words that writing them
// would send, so "0.1" and "0.10" agree and a value the drive rounds is seen.
class ParameterComparison {
public:
    struct Row {
        QString name;                      // as the set names it (a file may rename a row)
        float value = 0;                   // the set's value, in display units
        std::optional<quint16> word;       // what writing it sends; none when it does not fit a register
        std::optional<quint16> driveWord;  // what the drive holds; none when it was not read
        bool written = false;              // written by the last writeDifferences, then read back
        bool notTaken = false;             // its write in the last writeDifferences gave up
    };

    ParameterComparison() = default;
    ParameterComparison(const QStringList &names, const ParameterValues &values,
                        const std::array<quint16, parameterCount> &driveWords);

    const Row &row(int row) const { return m_rows[size_t(row)]; }
    bool differs(int row) const;
    QList<int> differingRows() const;
    int differenceCount() const { return int(differingRows().size()); }
    bool everyDriveWordKnown() const;
    // The set's values, in display units.
    ParameterValues values() const;

    // The drive's values in display units, as a Read RAM holds them (exact,
    // so writing them back sends the same words); nothing while a register's
    // value is not known.
    std::optional<ParameterValues> driveValues() const;

    // The set now holds other values (the drive's, taken into the grid).
    void setValues(const ParameterValues &values);
    // `rows` were written, the drive did not take those of `rowsNotTaken`;
    // `readBack` holds what the drive gave for every row after the write
    // (nothing for a row the read-back did not reach).
    void recordWrite(const QList<int> &rows, const QList<int> &rowsNotTaken,
                     const std::array<std::optional<quint16>, parameterCount> &readBack);
    // Rows whose write gave up, in parameterSet order.
    QList<int> rowsNotTaken() const;
    // "PeakCurrent (register 31)": a row as the register map names it.
    static QString rowName(int row);

private:
    std::array<Row, parameterCount> m_rows {};
};
