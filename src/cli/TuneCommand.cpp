/*
 * Reads the tune options and runs the guided gain search against the drive, reporting each
 * candidate, model, design and note through TuneOutput while the console shows progress. After the
 * search, the outcome decides whether the chosen gains stay (with --keep) or the starting gains
 * are written back. The drive is then told to leave test mode when the starting gains were known.
 * A signal seen after any awaited exchange switches to putting the drive back and printing a
 * stopped result, so every path through run prints exactly one final result.
 */
#include "cli/TuneCommand.h"

#include "cli/Console.h"
#include "cli/DrivePutBack.h"
#include "cli/DriveSession.h"
#include "cli/ResultOutput.h"
#include "cli/SignalStop.h"
#include "cli/TuneOutput.h"
#include "params/Numbers.h"
#include "tuning/CandidateChoice.h"
#include "tuning/CurrentLoopDrive.h"
#include "tuning/DriveGainSearch.h"
#include "tuning/TuningValues.h"

namespace {
// Test current in amperes used when --current is not given.
constexpr float defaultTestCurrent = 1.0f;
constexpr int mostTests = 100;
constexpr float mostOvershoot = 100.0f;

QString gainsText(CurrentLoopGains gains)
{
    return QStringLiteral("Kp %1, Ki %2").arg(gains.kp).arg(gains.ki);
}
} // namespace

// *code is set to Usage up front so that every parse failure reports it; only a value that parses
// but falls out of range switches it to OutOfRange. *code carries meaning only when the returned
// text is not empty.
QString TuneCommand::readOptions(const QMap<QString, QString> &given, CliRequest &request, ExitCode *code)
{
    *code = ExitCode::Usage;
    const auto number = [&](const char *name) -> std::optional<float> {
        return Numbers::parseNumber(given.value(QLatin1String(name)));
    };
    if (given.contains(QStringLiteral("overshoot"))) {
        const auto value = number("overshoot");
        if (!value)
            return QStringLiteral("--overshoot needs a percentage, not \"%1\"").arg(given.value(QStringLiteral("overshoot")));
        // Written as a negated test so that a NaN value, for which every comparison is false, is
        // rejected too.
        if (!(*value > 0 && *value <= mostOvershoot)) {
            *code = ExitCode::OutOfRange;
            return QStringLiteral("--overshoot %1 is outside above 0 to 100 %").arg(given.value(QStringLiteral("overshoot")));
        }
        request.overshoot = *value;
    }
    if (given.contains(QStringLiteral("current"))) {
        const auto value = number("current");
        if (!value)
            return QStringLiteral("--current needs a number, not \"%1\"").arg(given.value(QStringLiteral("current")));
        if (!(*value >= leastCurrent && *value <= 5)) {
            *code = ExitCode::OutOfRange;
            return QStringLiteral("--current %1 is outside 0.1 to 5 A (below 0.1 A one count of 1/1024 A is more than "
                                  "the 1 % end error the target allows)").arg(given.value(QStringLiteral("current")));
        }
        request.current = *value;
    }
    if (given.contains(QStringLiteral("max-tests"))) {
        bool ok = false;
        // toInt rejects text such as "2.5", which therefore gets the Usage code rather than
        // OutOfRange.
        const int tests = given.value(QStringLiteral("max-tests")).toInt(&ok);
        if (!ok)
            return QStringLiteral("--max-tests needs a whole number, not \"%1\"").arg(given.value(QStringLiteral("max-tests")));
        if (tests < 1 || tests > mostTests) {
            *code = ExitCode::OutOfRange;
            return QStringLiteral("--max-tests %1 is outside 1 to %2").arg(tests).arg(mostTests);
        }
        request.maxTests = tests;
    }
    // --keep takes no value; its presence alone sets keep.
    request.keep = given.contains(QStringLiteral("keep"));
    return QString();
}

QCoro::Task<ExitCode> TuneCommand::run(DriveSession &session, CliRequest request, Console &console, ResultOutput &out)
{
    TuningValues values;
    CurrentLoopDrive drive(session.link(), session.status(), session.messages(), values);
    TuneTarget target;
    target.overshootPercent = request.overshoot.value_or(TuneTarget::defaultOvershootPercent);
    target.testCurrent = request.current.value_or(defaultTestCurrent);
    DriveGainSearch search(drive, target, request.maxTests);
    TuneOutput output(out, request.json, target);
    // The search polls this, so a signal can end it before all tests are run.
    search.setStopCheck([&session] { return session.stopRequested(); });

    int tests = 0;
    console.beginPhase(QStringLiteral("step tests"), request.maxTests);
    // tests counts the candidates the search reports; the same count feeds the progress bar, each
    // output line and the final result.
    search.setCandidateObserver([&](const GainSearch::Candidate &candidate) {
        console.advance(++tests);
        output.candidate(tests, candidate.gains, candidate.judgement);
    });
    search.search().setModelObserver([&](const LoopFit::Result &fit) { output.model(fit); });
    search.search().setDesignObserver([&](CurrentLoopGains gains, const QVector<float> &predicted) {
        output.design(gains, StepMetrics::of(predicted, target.testCurrent));
    });
    search.search().setNoteObserver([&](const QString &text) { output.note(QStringLiteral("note"), text); });
    const DriveGainSearch::Outcome outcome = co_await search.run();
    console.endPhase();

    TuneOutput::Result result;
    result.tests = tests;
    // Awaited immediately inside run, so the locals it captures by reference are still alive. It
    // puts the drive back with the starting gains when the search had learnt them, clears any
    // chosen gains, and prints a result that names the signal and whether the drive came back.
    const auto stopped = [&]() -> QCoro::Task<ExitCode> {
        std::optional<CurrentLoopGains> starting;
        if (search.startingKnown())
            starting = search.starting();
        bool back = false;
        const ExitCode code = co_await DrivePutBack::afterSignal(session, drive, starting, search.restored(), console, &back);
        result.chosen.reset();
        result.reason = QStringLiteral("stopped by %1").arg(SignalStop::name(session.signalStop()->signal()));
        result.drive = back ? QStringLiteral("restored") : QStringLiteral("not restored");
        output.result(result);
        co_return code;
    };
    // A signal during the search takes precedence over whatever outcome the search returned.
    if (session.stopRequested())
        co_return co_await stopped();

    ExitCode code = ExitCode::Ok;
    switch (outcome) {
    case DriveGainSearch::Outcome::Found: {
        // rule and limit are filled only on this path, so the final result carries them only when
        // gains were chosen.
        const CurrentLoopGains best = search.search().candidates().at(*search.search().best()).gains;
        result.chosen = best;
        result.rule = CandidateChoice::ruleText(target.overshootPercent);
        result.limit = CandidateChoice::limitNote(best);
        // With --keep the restore is skipped, but the break still leads to the test-mode exit
        // below.
        if (request.keep) {
            result.drive = QStringLiteral("kept");
            console.message(QStringLiteral("tunevo-cli: %1 kept in the drive's RAM (not stored in EEPROM)").arg(gainsText(best)));
            break;
        }
        // Writing the starting gains back is itself an exchange, so a signal during it is checked
        // right after.
        const bool restored = co_await search.restore();
        if (session.stopRequested())
            co_return co_await stopped();
        result.drive = restored ? QStringLiteral("restored") : QStringLiteral("not restored");
        if (restored) {
            console.message(QStringLiteral("tunevo-cli: the starting gains (%1) are back in the drive; give --keep to keep the chosen ones")
                                .arg(gainsText(search.starting())));
        } else {
            console.message(QStringLiteral("tunevo-cli: the starting gains could not be written back"));
            code = ExitCode::Communication;
        }
        break;
    }
    case DriveGainSearch::Outcome::NotFound:
        result.reason = QStringLiteral("no candidate met the target within %1 step tests").arg(request.maxTests);
        result.drive = QStringLiteral("restored");
        console.message(QStringLiteral("tunevo-cli: no candidate met the target within %1 step tests; the starting gains (%2) are back in the drive")
                            .arg(request.maxTests).arg(gainsText(search.starting())));
        // Failure, not Communication: the exchanges worked but no candidate met the target.
        code = ExitCode::Failure;
        break;
    case DriveGainSearch::Outcome::Stopped:
    case DriveGainSearch::Outcome::Failed:
        result.reason = QStringLiteral("an exchange gave up");
        // Whether the starting gains are back depends on how far the search got, so the search is
        // asked rather than assumed.
        result.drive = search.restored() ? QStringLiteral("restored") : QStringLiteral("not restored");
        console.message(search.restored()
                            ? QStringLiteral("tunevo-cli: the search did not complete; the starting gains (%1) are back in the drive")
                                  .arg(gainsText(search.starting()))
                            : QStringLiteral("tunevo-cli: the search did not complete; the drive may hold other gains than it started with"));
        code = ExitCode::Communication;
        break;
    }
    // The drive always leaves test mode, as it does when the window closes.
    if (search.startingKnown()) {
        const bool left = co_await drive.endTestMode();
        if (session.stopRequested())
            co_return co_await stopped();
        if (!left) {
            console.message(QStringLiteral("tunevo-cli: the drive may still be in test mode"));
            // This can turn an Ok or Failure result into Communication.
            code = ExitCode::Communication;
        }
    }
    // The final result is printed only after the drive has been told to leave test mode.
    output.result(result);
    co_return code;
}
