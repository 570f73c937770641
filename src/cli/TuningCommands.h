#pragma once

#include "cli/CommandLine.h"
#include "cli/ExitCode.h"

#include <QCoroTask>

class Console;
class DriveSession;
class ResultOutput;

// The current-loop window's step test and automatic tuning, on values given
// on the command line instead of typed into boxes.
namespace TuningCommands {
QCoro::Task<ExitCode> step(DriveSession &session, CliRequest request, Console &console, ResultOutput &out);
QCoro::Task<ExitCode> autotune(DriveSession &session, Console &console, ResultOutput &out);
} // namespace TuningCommands
