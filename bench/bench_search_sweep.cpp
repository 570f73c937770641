// The gain search on the simulated drive's physics alone (no line), swept
// over 11 motors, 3 test currents, overshoot targets of 2, 5 and 10 % and 5
// starting gains: the rise of the gains it chose against the best a
// brute-force grid over the same physics finds under the same target (and
// against a finer grid's choice by the same rule), and the step tests it
// took. Figures only: nothing passes or fails.
// Usage: bench_search_sweep [R_OHM L_MH CURRENT TARGET KP KI]  (one search: its notes, models, every
// candidate and its choice printed)
#include "BenchFigures.h"
#include "ModelStepTester.h"
#include "tuning/GainSearch.h"

#include <QCoreApplication>

namespace {
struct Motor {
    double ohm;
    double milliHenry;
};

void printCandidates(const GainSearch &search)
{
    for (const GainSearch::Candidate &c : search.candidates()) {
        const TuneTarget::Judgement &j = c.judgement;
        std::printf("Kp %4d Ki %4d  rise %6.2f  overshoot %6.2f %%  error %7.4f A%s%s%s%s\n", c.gains.kp, c.gains.ki,
                    double(j.metrics.riseSamples.value_or(-1)), double(j.metrics.overshootPercent.value_or(-1)),
                    double(j.metrics.steadyStateError.value_or(0)), j.rings ? "  rings" : "", j.weak ? "  weak" : "",
                    j.stillRising ? "  still rising" : "", j.meetsTarget ? "  meets" : "");
    }
}

// The model answers at once, so the search has ended when run() returns.
bool searchOn(GainSearch &search, ModelStepTester &tester, CurrentLoopGains starting)
{
    const QCoro::Task<GainSearch::End> task = search.run(tester, starting);
    return task.isReady();
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 7) {
        TuneTarget target;
        target.testCurrent = float(std::atof(argv[3]));
        target.overshootPercent = float(std::atof(argv[4]));
        ModelStepTester tester(std::atof(argv[1]), std::atof(argv[2]) / 1000.0, target.testCurrent);
        GainSearch search(target);
        // TUNEVO_WITHOUT_MODEL=1: the search without a model alone, to compare.
        search.setIdentifyFirst(!qEnvironmentVariableIsSet("TUNEVO_WITHOUT_MODEL"));
        search.setNoteObserver([](const QString &text) { std::printf("note: %s\n", qPrintable(text)); });
        search.setModelObserver([](const LoopFit::Result &fit) {
            std::printf("model: %s, residual %.2f %%\n", qPrintable(fit.model.text()), fit.residual * 100);
        });
        if (!searchOn(search, tester, {std::atoi(argv[5]), std::atoi(argv[6])}))
            return 1;
        printCandidates(search);
        if (const auto best = search.best())
            std::printf("chosen: Kp %d Ki %d\n", search.candidates().at(*best).gains.kp, search.candidates().at(*best).gains.ki);
        if (const auto grid = tester.bruteForceBest(target))
            std::printf("grid best: Kp %d Ki %d, rise %.2f\n", grid->gains.kp, grid->gains.ki, double(grid->riseSamples));
        return 0;
    }

    const Motor motors[] = {{0.5, 1}, {2, 2}, {8, 10}, {1, 0.5}, {0.2, 3}, {4, 4}, {15, 30}, {20, 10}, {3, 1}, {1.2, 5}, {6, 2}};
    const CurrentLoopGains starts[] = {{1000, 200}, {1, 0}, {3000, 1000}, {500, 50}, {65535, 0}};
    std::vector<double> ratios;
    std::vector<double> ruleRatios;
    std::vector<double> tests;
    int searches = 0;
    int missed = 0; // the grid found gains, the search none
    for (const Motor &motor : motors) {
        for (const float current : {1.0f, 0.3f, 2.0f}) {
            for (const float overshoot : {5.0f, 2.0f, 10.0f}) {
                TuneTarget target;
                target.overshootPercent = overshoot;
                target.testCurrent = current;
                const auto grid = ModelStepTester(motor.ohm, motor.milliHenry / 1000.0, current).bruteForceBest(target);
                const auto byRule = ModelStepTester(motor.ohm, motor.milliHenry / 1000.0, current).fineGrid(target).byRule;
                for (const CurrentLoopGains starting : starts) {
                    ModelStepTester tester(motor.ohm, motor.milliHenry / 1000.0, current);
                    GainSearch search(target);
                    if (!searchOn(search, tester, starting))
                        return 1;
                    ++searches;
                    tests.push_back(double(search.candidates().size()));
                    const std::optional<int> best = search.best();
                    if (grid && !best) {
                        ++missed;
                        std::printf("found none: %g ohm / %g mH, %g A, %g %%, from Kp %d Ki %d, %d step tests\n", motor.ohm,
                                    motor.milliHenry, double(current), double(overshoot), starting.kp, starting.ki,
                                    int(search.candidates().size()));
                    }
                    if (grid && best)
                        ratios.push_back(*search.candidates().at(*best).judgement.metrics.riseSamples / grid->riseSamples);
                    if (byRule && best)
                        ruleRatios.push_back(*search.candidates().at(*best).judgement.metrics.riseSamples / byRule->riseSamples);
                }
            }
        }
    }
    printFigure(QStringLiteral("Gain search on the physics alone, %1 searches: rise of its choice to the grid's best").arg(searches),
                QStringLiteral("median %1, 90th percentile %2, worst %3; %4 searches found none where the grid found gains")
                    .arg(median(ratios), 0, 'f', 3)
                    .arg(percentile(ratios, 0.9), 0, 'f', 3)
                    .arg(percentile(ratios, 1.0), 0, 'f', 3)
                    .arg(missed));
    printFigure(QStringLiteral("Gain search on the physics alone: rise of its choice to the choice by the same rule of a finer "
                               "grid whose gains also hold at a third of the current"),
                QStringLiteral("median %1, 90th percentile %2, worst %3")
                    .arg(median(ruleRatios), 0, 'f', 3)
                    .arg(percentile(ruleRatios, 0.9), 0, 'f', 3)
                    .arg(percentile(ruleRatios, 1.0), 0, 'f', 3));
    printFigure(QStringLiteral("Gain search on the physics alone, step tests per search"),
                QStringLiteral("median %1, most %2").arg(median(tests)).arg(percentile(tests, 1.0)));
    return 0;
}
