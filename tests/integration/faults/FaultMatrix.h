#pragma once

#include "LineFault.h"

#include <QList>
#include <QString>

// The campaign's result: operations as rows, faults as columns, "held" where
// every documented outcome of the cell was observed. Printed to standard
// output at the end; with TUNEVO_FAULT_MATRIX set, also merged into that
// Markdown file, so the campaign's programs fill one table between them.
class FaultMatrix {
public:
    static FaultMatrix &instance();

    void record(const QString &operation, LineFault fault, bool held);
    void print() const;
    // Rows already in the file (from another program of the campaign) stay;
    // rows of this run replace theirs.
    bool mergeInto(const QString &path) const;
    void publish() const;

private:
    struct Row {
        QString operation;
        QList<QString> cells; // one per LineFault, in column order; empty: not run
    };
    Row &row(const QString &operation);
    static QString markdownHeader();
    static QString markdownRow(const Row &row);

    QList<Row> m_rows;
};
