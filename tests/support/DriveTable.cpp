/*
 * Tunes each of 27 simulated drives and builds a table row for each one. The drives are three
 * windings, three loop scales and loop delays 1 to 3. For each drive, run() tunes a fresh
 * ModelStepTester with a GainSearch, then measures the chosen gains against the fine grid's
 * choices, on five re-tests and at a third of the current. lines() turns the rows into fixed-width
 * text and marks any row that does not hold with "MISSES". The seed goes up by one for each drive,
 * so the noise differs from drive to drive but repeats across calls with the same firstSeed.
 */
#include "DriveTable.h"

#include "ModelStepTester.h"
#include "MotorWinding.h"
#include "tuning/GainSearch.h"

#include <QCoroTask>
#include <algorithm>

QList<DriveTable::Row> DriveTable::run(bool identifyFirst, quint32 firstSeed)
{
    TuneTarget target;
    target.overshootPercent = 5;
    target.testCurrent = 1;
    // A copy of the target at a third of the test current, used only for the final overshoot
    // check.
    TuneTarget third = target;
    third.testCurrent = 1.0f / 3.0f;
    QList<Row> rows;
    quint32 seed = firstSeed;
    for (const MotorWinding motor : {MotorWinding {0.5, 0.001}, MotorWinding {2.0, 0.002}, MotorWinding {8.0, 0.010}}) {
        for (const double scale : {0.25, 1.0, 4.0}) {
            for (int delay = 1; delay <= 3; ++delay) {
                ModelStepTester tester(motor.resistanceOhm, motor.inductanceH, target.testCurrent);
                tester.setLoop(scale, delay);
                tester.setFreshNoise(seed++);
                Row row;
                row.drive = QStringLiteral("%1 ohm/%2 mH x%3 d%4")
                                .arg(motor.resistanceOhm).arg(motor.inductanceH * 1000).arg(scale).arg(delay);
                GainSearch search(target, GainSearch::defaultMaxTests);
                search.setIdentifyFirst(identifyFirst);
                // Both observers capture row by reference; that is sound because the search is
                // finished and destroyed within this iteration.
                search.setNoteObserver([&](const QString &text) { row.notes << text; });
                search.setModelObserver([&](const LoopFit::Result &fit) {
                    row.notes << QStringLiteral("model: %1, residual %2 %").arg(fit.model.text()).arg(fit.residual * 100, 0, 'f', 2);
                });
                // The physics answers at once: the search has ended when waitFor returns.
                QCoro::waitFor(search.run(tester, {1000, 200}));
                row.tests = int(tester.tested.size());
                const ModelStepTester::GridChoice grid = tester.fineGrid(target);
                // Zero stands for "the grid found no pair", which lines() prints as a 0.00 ratio
                // instead of dividing by it.
                row.gridRise = grid.byRule ? grid.byRule->riseSamples : 0;
                row.fastestRise = grid.fastest ? grid.fastest->riseSamples : 0;
                if (const auto best = search.best()) {
                    row.chosen = search.candidates().at(*best).gains;
                    row.rise = *search.candidates().at(*best).judgement.metrics.riseSamples;
                    row.holds = true;
                    for (int i = 0; i < 5; ++i) {
                        const TuneTarget::Judgement j = target.judge(*QCoro::waitFor(tester.run(row.chosen)));
                        // A re-test with no overshoot figure counts as 100 %, so it drives
                        // worstRetest up instead of hiding.
                        row.worstRetest = std::max(row.worstRetest, j.metrics.overshootPercent.value_or(100.0f));
                        row.holds = row.holds && j.meetsTarget;
                    }
                    // The tester is dropped after this row, so lowering its current affects only
                    // this one last test.
                    tester.setTestCurrent(third.testCurrent);
                    const TuneTarget::Judgement low = third.judge(*QCoro::waitFor(tester.run(row.chosen)));
                    row.atThird = low.metrics.overshootPercent.value_or(100.0f);
                    // At a third of the current only the overshoot limit is checked, not the whole
                    // target.
                    row.holds = row.holds && low.withinOvershoot;
                }
                rows.append(row);
            }
        }
    }
    return rows;
}

QStringList DriveTable::lines(const QList<Row> &rows)
{
    QStringList out;
    out << QString::asprintf("%-22s %5s %16s %6s %6s %6s %8s %6s %10s %8s", "drive", "tests", "chosen", "rise", "grid",
                             "ratio", "fastest", "ratio", "re-tests", "at 1/3");
    for (const Row &r : rows) {
        // The ratios are our rise over the grid's; for example, rise 12 against grid rise 10
        // prints 1.20.
        out << QString::asprintf("%-22s %5d %16s %6.1f %6.1f %6.2f %8.1f %6.2f %8.1f %% %6.1f %%%s", qPrintable(r.drive),
                                 r.tests, qPrintable(QStringLiteral("Kp %1 Ki %2").arg(r.chosen.kp).arg(r.chosen.ki)),
                                 r.rise, r.gridRise, r.gridRise > 0 ? r.rise / r.gridRise : 0.0f, r.fastestRise,
                                 r.fastestRise > 0 ? r.rise / r.fastestRise : 0.0f, r.worstRetest, r.atThird,
                                 r.holds ? "" : "  MISSES");
    }
    return out;
}
