#pragma once

#include "cli/CommandLine.h"
#include "cli/ExitCode.h"

#include <QCoroTask>

class Console;
class DriveSession;
class ResultOutput;

// The line's figures after a run of reads: probe --stats.
namespace HealthCommands {
QCoro::Task<ExitCode> stats(DriveSession &session, CliRequest request, Console &console, ResultOutput &out);
} // namespace HealthCommands
