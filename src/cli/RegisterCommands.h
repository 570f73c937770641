#pragma once

#include "cli/CommandLine.h"
#include "cli/ExitCode.h"

#include <QCoroTask>

class Console;
class DriveSession;
class ResultOutput;

// Single registers through the link's shared transactions (four attempts,
// the standard wait).
namespace RegisterCommands {
QCoro::Task<ExitCode> get(DriveSession &session, CliRequest request, Console &console, ResultOutput &out);
QCoro::Task<ExitCode> set(DriveSession &session, CliRequest request, Console &console);
} // namespace RegisterCommands
