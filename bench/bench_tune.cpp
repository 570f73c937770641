// Tune to target against the simulated drive on a pseudo-terminal at the real
// line timing, on three motors, identify-design-verify beside the search
// without a model: wall time and step tests, the rise and overshoot of the
// gains each chose, against the drive's own Auto on
// the same motor, and the best a brute-force grid over the same physics finds
// under the same target. Figures only: nothing passes or fails.
// Usage: bench_tune
#include "BenchFigures.h"
#include "DriveOnLine.h"
#include "ModelStepTester.h"
#include "MotorWinding.h"
#include "tuning/CurrentLoopDrive.h"
#include "tuning/DriveGainSearch.h"
#include "tuning/TuningValues.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace {
// Name labels each printed figure, and the winding is fitted into the simulated drive's model and
// also gives the brute-force grid its resistance and inductance.
struct Motor {
    const char *name;
    MotorWinding winding;
};

// Formats chosen gains with their step metrics; any metric that is absent prints as "-", so a
// response with no rise reads "rise - samples". Rise and overshoot get one decimal, error three.
QString figures(CurrentLoopGains gains, const StepMetrics &m)
{
    const auto value = [](const auto &v, int decimals) {
        return v ? QString::number(double(*v), 'f', decimals) : QStringLiteral("-");
    };
    return QStringLiteral("Kp %1 Ki %2: rise %3 samples, overshoot %4 %, error %5 A")
        .arg(gains.kp)
        .arg(gains.ki)
        .arg(value(m.riseSamples, 1), value(m.overshootPercent, 1), value(m.steadyStateError, 3));
}

// Runs one search and times it by wall clock and by process CPU; the step tests counted are the
// candidates the search kept, whatever its outcome.
QCoro::Task<QString> searchOnce(DriveGainSearch &search)
{
    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = cpuMs();
    const DriveGainSearch::Outcome outcome = co_await search.run();
    const double seconds = wall.elapsed() / 1000.0;
    const double cpu = cpuMs() - cpuBefore;
    const int tests = int(search.search().candidates().size());
    QString result = QStringLiteral("no gains met the target");
    // Only a Found outcome reports the chosen candidate's figures; Failed means an exchange gave
    // up, and any other outcome keeps "no gains met the target".
    if (outcome == DriveGainSearch::Outcome::Found) {
        const GainSearch::Candidate &best = search.search().candidates().at(*search.search().best());
        result = figures(best.gains, best.judgement.metrics);
    } else if (outcome == DriveGainSearch::Outcome::Failed) {
        result = QStringLiteral("an exchange gave up");
    }
    co_return QStringLiteral("%1 s, %2 step tests, CPU %3 ms; %4").arg(seconds, 0, 'f', 1).arg(tests).arg(cpu, 0, 'f', 0).arg(result);
}

// Each motor gets a line of its own, and the winding is fitted into the drive model before the
// line starts. Returns 1 when the line cannot start.
QCoro::Task<int> benchOne(const Motor &motor)
{
    DriveOnLine line;
    motor.winding.fit(line.drive.model());
    // An empty reason means the line started.
    if (const QString why = line.start(); !why.isEmpty()) {
        std::fprintf(stderr, "bench_tune: %s\n", qPrintable(why));
        co_return 1;
    }
    TuneTarget target;
    target.overshootPercent = 5;
    target.testCurrent = 1;
    TuningValues values;
    CurrentLoopDrive drive(line.link, line.status, line.messages, values);

    // Slot 0 holds the identify-first search, slot 1 the search without a model; the figure prints
    // them as "first (second)".
    QString searches[2];
    for (const bool identifyFirst : {true, false}) {
        DriveGainSearch search(drive, target, GainSearch::defaultMaxTests);
        search.search().setIdentifyFirst(identifyFirst);
        // Each search starts from the factory gains.
        co_await line.link.writeRegister(1, 0, 1000);
        // Registers 0 and 1 are the ones read back below as Kp and Ki; the results of these writes
        // are not checked.
        co_await line.link.writeRegister(1, 1, 200);
        searches[identifyFirst ? 0 : 1] = co_await searchOnce(search);
    }
    printFigure(QStringLiteral("Tune to target, %1, 5 % target at 1 A: identify, design, verify (the search without a model)")
                    .arg(QLatin1String(motor.name)),
                QStringLiteral("%1 (%2)").arg(searches[0], searches[1]));

    // The drive's own automatic tuning, then one step test with the gains it chose.
    const TransactionResult autoTuned = co_await line.link.writeRegister(1, 97, 1);
    // The step test runs only when the register 97 write and both reads succeeded. If the step
    // does not end Done, autoResult still reads "the exchanges gave up".
    const TransactionResult kp = co_await line.link.readRegisters(1, 0, 1);
    const TransactionResult ki = co_await line.link.readRegisters(1, 1, 1);
    QString autoResult = QStringLiteral("the exchanges gave up");
    if (autoTuned.ok && kp.ok && ki.ok) {
        const CurrentLoopGains gains {kp.registerWord(), ki.registerWord()};
        const CurrentLoopDrive::StartResult step = co_await drive.start(gains, target.testCurrent);
        if (step.outcome == CurrentLoopDrive::Outcome::Done)
            autoResult = figures(gains, StepMetrics::of(step.capture.stepResponse, target.testCurrent));
    }
    printFigure(QStringLiteral("Drive's Auto, %1").arg(QLatin1String(motor.name)), autoResult);

    // Same physics, 1 A test current and 5 % target as the searches; empty when no grid pair meets
    // the target.
    const auto grid = ModelStepTester(motor.winding.resistanceOhm, motor.winding.inductanceH, target.testCurrent)
                          .bruteForceBest(target);
    printFigure(QStringLiteral("Brute-force grid, Kp by 50 and Ki by 20 (3,111 pairs), %1").arg(QLatin1String(motor.name)),
                grid ? QStringLiteral("Kp %1 Ki %2: rise %3 samples").arg(grid->gains.kp).arg(grid->gains.ki).arg(double(grid->riseSamples), 0, 'f', 1)
                     : QStringLiteral("no gains met the target"));
    // Leaves test mode while the line still exists, before it is destroyed at the coroutine's end.
    co_await drive.endTestMode();
    co_return 0;
}

QCoro::Task<int> benchAll()
{
    const Motor motors[] = {
        {"0.5 ohm / 1 mH", {0.5, 0.001}},
        {"2 ohm / 2 mH", {2.0, 0.002}},
        {"8 ohm / 10 mH", {8.0, 0.010}},
    };
    // Motors run one after another, and the first nonzero status stops the rest.
    for (const Motor &motor : motors) {
        const int failed = co_await benchOne(motor);
        if (failed != 0)
            co_return failed;
    }
    co_return 0;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int status = 1;
    // The zero-delay timer starts benchAll only once the event loop runs; the connected callback
    // stores its result and quits the loop. Status stays 1 if the loop ends otherwise.
    QTimer::singleShot(0, &app, [&] {
        QCoro::connect(benchAll(), &app, [&status](int result) {
            status = result;
            QCoreApplication::quit();
        });
    });
    app.exec();
    return status;
}
