/*
 * Turns a stopping signal into a console report and an exit code. For a command that has begun
 * changing the current loop, it first puts the drive back. stoppedBy maps three signals to their
 * own codes and any other number, 0 included, to Failure. beforeAnything only reports. afterSignal
 * writes the starting gains back when they were read but are not in the drive, then ends test mode
 * whatever that write gave, and reports both outcomes in one console line.
 */
#include "cli/DrivePutBack.h"

#include "cli/Console.h"
#include "cli/DriveSession.h"
#include "cli/SignalStop.h"
#include "tuning/CurrentLoopDrive.h"

#include <csignal>

namespace {
// Gives "Kp <kp>, Ki <ki>", the form every restore message shows the gains in.
QString gainsText(CurrentLoopGains gains)
{
    return QStringLiteral("Kp %1, Ki %2").arg(gains.kp).arg(gains.ki);
}

// Yields 0 when the session carries no SignalStop, which stoppedBy then maps to Failure.
int signalOf(const DriveSession &session)
{
    return session.signalStop() ? session.signalStop()->signal() : 0;
}
} // namespace

ExitCode DrivePutBack::stoppedBy(int signal)
{
    // Only these three signals have their own codes, each 128 plus the signal's number: SIGINT
    // gives StoppedByInterrupt, 130.
    switch (signal) {
    case SIGHUP: return ExitCode::StoppedByHangup;
    case SIGINT: return ExitCode::StoppedByInterrupt;
    case SIGTERM: return ExitCode::StoppedByTermination;
    }
    return ExitCode::Failure;
}

ExitCode DrivePutBack::beforeAnything(DriveSession &session, Console &console)
{
    const int signal = signalOf(session);
    console.message(QStringLiteral("tunevo-cli: stopped by %1 before anything was written to the drive")
                        .arg(SignalStop::name(signal)));
    return stoppedBy(signal);
}

QCoro::Task<ExitCode> DrivePutBack::afterSignal(DriveSession &session, CurrentLoopDrive &drive,
                                                std::optional<CurrentLoopGains> starting, bool gainsBack,
                                                Console &console, bool *allBack)
{
    bool gainsOk = true;
    const int signal = signalOf(session);
    console.message(QStringLiteral("tunevo-cli: stopped by %1; putting the drive back").arg(SignalStop::name(signal)));
    QString gains;
    // Three cases: the gains were never read, so nothing is written; they are in the drive
    // already; or they must be written back.
    if (!starting) {
        gains = QStringLiteral("gains: not read, nothing written");
    } else if (gainsBack) {
        gains = QStringLiteral("the starting gains (%1) are in the drive").arg(gainsText(*starting));
    } else {
        const CurrentLoopGains given = *starting;
        gainsOk = co_await drive.writeGains(given);
        gains = gainsOk
            ? QStringLiteral("the starting gains (%1) are back in the drive").arg(gainsText(given))
            : QStringLiteral("the starting gains (%1) could NOT be written back").arg(gainsText(given));
    }
    // Test mode is ended even after a failed gains write, so one failed step does not leave the
    // drive in test mode.
    const bool left = co_await drive.endTestMode();
    console.message(QStringLiteral("tunevo-cli: restored: %1; %2")
                        .arg(gains, left ? QStringLiteral("test mode ended (register 2 = 0)")
                                         : QStringLiteral("test mode could NOT be ended (register 2 <- 0 gave up)")));
    // allBack is optional. When no gains were written here, it reflects the test-mode step alone.
    if (allBack)
        *allBack = gainsOk && left;
    // The exit code follows the signal alone; a failed restore shows only in the console line and
    // in *allBack.
    co_return stoppedBy(signal);
}
