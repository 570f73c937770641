// Tune to target on the 27 drives the tool does not know (the three test
// motors x gain scaling 1/4, 1 and 4 x delay 1-3 samples, fresh noise), on
// the physics alone, identify-design-verify beside the search without a
// model: the step tests per search and the rise against a finer grid's choice
// by the same rule, on the drives the grid can tune. Figures only: nothing
// passes or fails.
// Usage: bench_drive_table [--table] [--seed N]   (--table also prints each
// drive's row; --seed N starts the drives' noise series at N instead of 1)
#include "BenchFigures.h"
#include "DriveTable.h"

#include <QCoreApplication>

namespace {
void summarise(const QString &method, const QList<DriveTable::Row> &rows)
{
    std::vector<double> tests;
    std::vector<double> ratios;
    std::vector<double> fastestRatios;
    int withinFour = 0;
    int inThree = 0;
    int holding = 0;
    int reachable = 0;
    for (const DriveTable::Row &r : rows) {
        if (!r.reachable())
            continue;
        ++reachable;
        tests.push_back(r.tests);
        withinFour += r.tests <= 4 ? 1 : 0;
        inThree += r.tests <= 3 ? 1 : 0;
        holding += r.holds ? 1 : 0;
        if (r.rise > 0) {
            ratios.push_back(r.rise / r.gridRise);
            fastestRatios.push_back(r.rise / r.fastestRise);
        }
    }
    printFigure(QStringLiteral("%1, 27-drive table: step tests on the %2 drives a grid can tune").arg(method).arg(reachable),
                QStringLiteral("median %1, most %2; %3 within 4, %4 in 3; %5 hold on 5 re-tests and at a third of the current")
                    .arg(median(tests))
                    .arg(percentile(tests, 1.0))
                    .arg(withinFour)
                    .arg(inThree)
                    .arg(holding));
    printFigure(QStringLiteral("%1, 27-drive table: rise against the grid's choice by the same rule (its fastest rise)").arg(method),
                QStringLiteral("median %1, worst %2 (median %3, worst %4)")
                    .arg(median(ratios), 0, 'f', 2)
                    .arg(percentile(ratios, 1.0), 0, 'f', 2)
                    .arg(median(fastestRatios), 0, 'f', 2)
                    .arg(percentile(fastestRatios, 1.0), 0, 'f', 2));
    int slow = 0;
    int slowFound = 0;
    for (const DriveTable::Row &r : rows) {
        if (r.reachable())
            continue;
        ++slow;
        slowFound += r.holds ? 1 : 0;
    }
    printFigure(QStringLiteral("%1, 27-drive table: the %2 drives beyond the grid's reach").arg(method).arg(slow),
                QStringLiteral("%1 with gains that hold").arg(slowFound));
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const bool table = args.contains(QStringLiteral("--table"));
    const qsizetype seedAt = args.indexOf(QStringLiteral("--seed"));
    const quint32 seed = seedAt >= 0 ? args.value(seedAt + 1).toUInt() : 1;
    const QList<DriveTable::Row> identified = DriveTable::run(true, seed);
    const QList<DriveTable::Row> searched = DriveTable::run(false, seed);
    if (table) {
        for (const QString &line : DriveTable::lines(identified))
            std::printf("%s\n", qPrintable(line));
    }
    summarise(QStringLiteral("Identify, design, verify"), identified);
    summarise(QStringLiteral("Search without a model"), searched);
    return 0;
}
