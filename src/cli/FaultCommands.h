#pragma once

#include "cli/CommandLine.h"
#include "cli/ExitCode.h"

#include <QCoroTask>

class Console;
class DriveSession;
class ResultOutput;

// The drive's fault history as the error trace window reads and clears it.
namespace FaultCommands {
QCoro::Task<ExitCode> errors(DriveSession &session, CliRequest request, Console &console, ResultOutput &out);
} // namespace FaultCommands
