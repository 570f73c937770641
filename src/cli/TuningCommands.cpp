/*
 * Runs the current-loop step test and the drive's own automatic tuning from command-line values.
 * Both commands first read the drive's gains, so a signal at any later point can hand them to
 * DrivePutBack, and each awaited exchange is followed by a stop check. step writes the given gains
 * and test current into the drive object's boxes, runs the test, then ends test mode whatever the
 * outcome, optionally saves the samples as CSV and prints the measured step figures. autotune
 * writes one register and reads the resulting Kp and Ki back.
 */
#include "cli/TuningCommands.h"

#include "cli/Console.h"
#include "cli/DrivePutBack.h"
#include "cli/DriveSession.h"
#include "cli/ResultOutput.h"
#include "params/Numbers.h"
#include "params/WholeFileWrite.h"
#include "tuning/CurrentLoopDrive.h"
#include "tuning/CurrentLoopGains.h"
#include "tuning/StepMetrics.h"
#include "tuning/TuningValues.h"

#include <QDir>

namespace {
constexpr quint8 driveAddress = 1;
constexpr float kpRegister = 0;
constexpr float kiRegister = 1;
constexpr float autoTuneRegister = 97;

// Numbers::shortestText, used for gains, currents and CSV samples alike.
QString number(float value)
{
    return Numbers::shortestText(value);
}

// Figures to the precision a capture of 200 samples carries.
template<typename T>
QString measured(const std::optional<T> &value, int decimals, const QString &unit)
{
    // For example a rise of 3.14 with 1 decimal prints as "3.1 samples"; an absent figure reads
    // "not measured".
    return value ? QString::number(double(*value), 'f', decimals) + unit : QStringLiteral("not measured");
}

QByteArray metricsText(const TuningValues &values, const StepMetrics &metrics)
{
    QString text;
    text += QStringLiteral("Kp %1, Ki %2, test current %3 A\n")
                .arg(number(values.currentKp), number(values.currentKi), number(values.testCurrent));
    // finalLevel is always present, so it is wrapped only to reuse the same formatting.
    text += QStringLiteral("final level: %1\n").arg(measured(std::optional(metrics.finalLevel), 3, QStringLiteral(" A")));
    text += QStringLiteral("steady-state error: %1\n").arg(measured(metrics.steadyStateError, 3, QStringLiteral(" A")));
    text += QStringLiteral("rise 10-90 %: %1\n").arg(measured(metrics.riseSamples, 1, QStringLiteral(" samples")));
    text += QStringLiteral("overshoot: %1\n").arg(measured(metrics.overshootPercent, 1, QStringLiteral(" %")));
    text += QStringLiteral("settling 2 %: %1\n").arg(measured(metrics.settlingSamples, 0, QStringLiteral(" samples")));
    for (const QString &note : metrics.notes())
        text += QStringLiteral("note: %1\n").arg(note);
    return text.toUtf8();
}

// The samples as "sample,amperes" lines; returns why not when the file was not written.
QString writeCsv(const QString &path, const QVector<float> &response)
{
    // Each row is the sample index and its value, such as "0,0.25"; the returned text comes from
    // writeWholeFile and the caller treats an empty one as success.
    QByteArray bytes("sample,amperes\n");
    for (int t = 0; t < response.size(); ++t)
        bytes += QByteArray::number(t) + ',' + number(response[t]).toLatin1() + '\n';
    return writeWholeFile(path, bytes);
}
} // namespace

QCoro::Task<ExitCode> TuningCommands::step(DriveSession &session, CliRequest request, Console &console,
                                           ResultOutput &out)
{
    TuningValues values;
    CurrentLoopDrive drive(session.link(), session.status(), session.messages(), values);
    // The drive's gains are read first: a gain not given stays as the drive
    // holds it, as the window's boxes start out, and a signal puts them back.
    if (!co_await drive.load()) {
        console.message(QStringLiteral("tunevo-cli: the drive's gains could not be read"));
        co_return ExitCode::Communication;
    }
    // The gains as read, truncated to whole numbers, are what a signal puts back.
    const CurrentLoopGains starting {int(values.currentKp), int(values.currentKi)};
    if (session.stopRequested())
        co_return co_await DrivePutBack::afterSignal(session, drive, starting, true, console);
    // A gain not given keeps the loaded value in its box.
    if (request.kp)
        drive.setBoxText(CurrentLoopDrive::kpBox, number(*request.kp));
    if (request.ki)
        drive.setBoxText(CurrentLoopDrive::kiBox, number(*request.ki));
    drive.setBoxText(CurrentLoopDrive::testCurrentBox, number(*request.current));

    console.status(QStringLiteral("running the step test"));
    drive.setStopCheck([&session] { return session.stopRequested(); });
    const CurrentLoopDrive::StartResult result = co_await drive.start();
    // Cleared after start, so the stop check applies only to the test itself.
    drive.setStopCheck({});
    if (session.stopRequested())
        co_return co_await DrivePutBack::afterSignal(session, drive, starting, false, console);
    // The drive always leaves test mode, as it does when the window closes.
    const bool leftTestMode = co_await drive.endTestMode();
    if (session.stopRequested())
        co_return co_await DrivePutBack::afterSignal(session, drive, starting, false, console);
    if (result.outcome != CurrentLoopDrive::Outcome::Done) {
        console.message(QStringLiteral("tunevo-cli: the step test did not complete"));
        co_return ExitCode::Communication;
    }
    // A failed test-mode exit still lets the results be saved and printed; it only changes the
    // exit code at the end.
    if (!leftTestMode)
        console.message(QStringLiteral("tunevo-cli: the drive may still be in test mode"));

    // The CSV is written before any figures are printed; if it fails, nothing goes to standard
    // output.
    if (!request.csvPath.isEmpty()) {
        const QString error = writeCsv(request.csvPath, result.capture.stepResponse);
        if (!error.isEmpty()) {
            console.message(QStringLiteral("tunevo-cli: the samples were not saved to %1: %2")
                                .arg(QDir::toNativeSeparators(request.csvPath), error));
            co_return ExitCode::OutputFailed;
        }
    }
    // The return is not checked here; ResultOutput keeps any failure.
    out.bytes(metricsText(values, StepMetrics::of(result.capture.stepResponse, values.testCurrent)));
    co_return leftTestMode ? ExitCode::Ok : ExitCode::Communication;
}

QCoro::Task<ExitCode> TuningCommands::autotune(DriveSession &session, Console &console, ResultOutput &out)
{
    // The exchanges of the window's Auto through the shared transactions,
    // without the notice that the window is about to close.
    DriveLink &link = session.link();
    TuningValues values;
    CurrentLoopDrive drive(link, session.status(), session.messages(), values);
    // The gains before are read first, so that a signal can put them back.
    if (!co_await drive.load()) {
        console.message(QStringLiteral("tunevo-cli: the drive's gains could not be read"));
        co_return ExitCode::Communication;
    }
    const CurrentLoopGains starting {int(values.currentKp), int(values.currentKi)};
    if (session.stopRequested())
        co_return co_await DrivePutBack::afterSignal(session, drive, starting, true, console);
    console.status(QStringLiteral("letting the drive tune its current loop"));
    // A single register write asks the drive to tune itself; only its ok flag is kept.
    const bool asked = (co_await link.writeRegister(driveAddress, autoTuneRegister, 1)).ok;
    if (session.stopRequested())
        co_return co_await DrivePutBack::afterSignal(session, drive, starting, false, console);
    if (!asked) {
        console.message(QStringLiteral("tunevo-cli: the drive was not asked to tune itself"));
        co_return ExitCode::Communication;
    }
    const TransactionResult kp = co_await link.readRegisters(driveAddress, kpRegister, 1);
    TransactionResult ki;
    // Ki is read only when Kp was read and no signal came; the check below returns on a signal
    // first, and the || stops at a failed Kp, so ki is examined only when it was actually read.
    if (kp.ok && !session.stopRequested())
        ki = co_await link.readRegisters(driveAddress, kiRegister, 1);
    if (session.stopRequested())
        co_return co_await DrivePutBack::afterSignal(session, drive, starting, false, console);
    if (!kp.ok || !ki.ok) {
        console.message(QStringLiteral("tunevo-cli: the new gains could not be read"));
        co_return ExitCode::Communication;
    }
    // The gains are printed as the registers returned them.
    out.line(QStringLiteral("Kp %1, Ki %2").arg(kp.registerWord()).arg(ki.registerWord()));
    co_return ExitCode::Ok;
}
