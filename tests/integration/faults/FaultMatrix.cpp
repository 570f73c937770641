/*
 * Collects one verdict per operation and fault in a single process-wide table, made on first use
 * by instance(). record() fills cells, print() writes fixed-width columns to standard output, and
 * publish() also merges the rows into the Markdown file that TUNEVO_FAULT_MATRIX names. Rows keep
 * the order in which their operations were first recorded.
 */
#include "FaultMatrix.h"

#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

FaultMatrix &FaultMatrix::instance()
{
    static FaultMatrix matrix;
    return matrix;
}

// Finds the row by operation name, or appends one with an empty cell per fault; record() uses the
// returned reference at once, before m_rows can grow again.
FaultMatrix::Row &FaultMatrix::row(const QString &operation)
{
    for (Row &r : m_rows) {
        if (r.operation == operation)
            return r;
    }
    m_rows.append({operation, QList<QString>(int(allLineFaults.size()))});
    return m_rows.last();
}

void FaultMatrix::record(const QString &operation, LineFault fault, bool held)
{
    // The enum's value is the column index, which matches because allLineFaults lists the faults
    // in declaration order; recording the same cell twice keeps the last verdict.
    row(operation).cells[int(fault)] = held ? QStringLiteral("held") : QStringLiteral("NOT held");
}

QString FaultMatrix::markdownHeader()
{
    QStringList names {QStringLiteral("operation")};
    QStringList rule {QStringLiteral("---")};
    for (LineFault fault : allLineFaults) {
        names << lineFaultName(fault);
        rule << QStringLiteral("---");
    }
    return QStringLiteral("| %1 |\n| %2 |\n").arg(names.join(QStringLiteral(" | ")), rule.join(QStringLiteral(" | ")));
}

QString FaultMatrix::markdownRow(const Row &row)
{
    QStringList cells {row.operation};
    for (const QString &cell : row.cells)
        cells << (cell.isEmpty() ? QStringLiteral("-") : cell);
    return QStringLiteral("| %1 |\n").arg(cells.join(QStringLiteral(" | ")));
}

void FaultMatrix::print() const
{
    // 9 is the length of the heading "operation", so the first column fits the heading and every
    // row name.
    int nameWidth = 9;
    for (const Row &r : m_rows)
        nameWidth = qMax(nameWidth, int(r.operation.size()));
    QString text = QStringLiteral("\nFault campaign (operations x faults):\n");
    text += QStringLiteral("operation").leftJustified(nameWidth);
    // 14 characters fit the longest fault name, "damaged always", as well as "NOT held", so the
    // columns line up.
    for (LineFault fault : allLineFaults)
        text += QStringLiteral("  ") + lineFaultName(fault).leftJustified(14);
    text += QLatin1Char('\n');
    for (const Row &r : m_rows) {
        text += r.operation.leftJustified(nameWidth);
        for (const QString &cell : r.cells)
            text += QStringLiteral("  ") + (cell.isEmpty() ? QStringLiteral("-") : cell).leftJustified(14);
        text += QLatin1Char('\n');
    }
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

bool FaultMatrix::mergeInto(const QString &path) const
{
    QList<QString> lines; // rows of the file, in their order
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // The first two lines are dropped as header and rule. The header is always written anew
        // from allLineFaults, so old rows are kept under the current columns.
        const QStringList fileLines = QString::fromUtf8(existing.readAll()).split(QLatin1Char('\n'));
        // Skip the header and its rule; keep the operation rows.
        for (int i = 2; i < fileLines.size(); ++i) {
            if (fileLines[i].startsWith(QLatin1String("| ")))
                lines << fileLines[i] + QLatin1Char('\n');
        }
        existing.close();
    }
    // Each row of this run replaces every line that starts with "| name |", duplicates included;
    // the trailing " |" keeps one name from matching a longer one. A row with no match is appended
    // after the kept rows.
    for (const Row &r : m_rows) {
        const QString prefix = QStringLiteral("| %1 |").arg(r.operation);
        bool replaced = false;
        for (QString &line : lines) {
            if (line.startsWith(prefix)) {
                line = markdownRow(r);
                replaced = true;
            }
        }
        if (!replaced)
            lines << markdownRow(r);
    }
    QFile out(path);
    // Truncated and written in full: the header, then the kept and new rows in order. False comes
    // back only when the file cannot be opened.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    out.write(markdownHeader().toUtf8());
    for (const QString &line : lines)
        out.write(line.toUtf8());
    return true;
}

void FaultMatrix::publish() const
{
    print();
    // An unset or empty variable skips the merge; a merge that fails is told on standard error and
    // does not fail the test.
    const QString path = qEnvironmentVariable("TUNEVO_FAULT_MATRIX");
    if (!path.isEmpty() && !mergeInto(path))
        std::fprintf(stderr, "could not write the fault matrix to %s\n", qPrintable(path));
}
