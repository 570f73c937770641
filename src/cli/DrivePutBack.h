#pragma once

#include "cli/ExitCode.h"
#include "tuning/CurrentLoopGains.h"

#include <QCoroTask>
#include <optional>

class Console;
class CurrentLoopDrive;
class DriveSession;

// What step, autotune and tune do after a stopping signal, once the running
// exchange has ended: the gains the drive started with go back, the drive
// leaves test mode (register 2 <- 0), and the console is told what was
// restored. The program then exits with 128 + the signal's number.
namespace DrivePutBack {
ExitCode stoppedBy(int signal);

// `starting`: the gains read before anything was written (none when the
// signal came before they were read); `gainsBack`: they are in the drive
// already (nothing written yet, or the search wrote them back).
QCoro::Task<ExitCode> afterSignal(DriveSession &session, CurrentLoopDrive &drive,
                                  std::optional<CurrentLoopGains> starting, bool gainsBack, Console &console,
                                  bool *allBack = nullptr);

// The same for a signal that came before the command touched the drive.
ExitCode beforeAnything(DriveSession &session, Console &console);
} // namespace DrivePutBack
