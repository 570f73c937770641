#pragma once

#include "cli/CommandLine.h"
#include "cli/ExitCode.h"

#include <QCoroTask>

class Console;
class DriveSession;
class ResultOutput;

// bundle FILE.zip: the support bundle of the windows, without the screenshot.
// Runs whether or not the session found a drive.
namespace BundleCommand {
QCoro::Task<ExitCode> write(DriveSession &session, CliRequest request, Console &console, ResultOutput &out);
} // namespace BundleCommand
