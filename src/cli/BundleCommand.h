#pragma once

#include "cli/CommandLine.h"
#include "cli/ExitCode.h"

#include <QCoroTask>

class Console;
class DriveSession;
class ResultOutput;

// bundle FILE.zip: the support bundle of the windows, without the screenshot
// (--no-frames: without the recent frames either). Runs whether or not the
// session found a drive. bundle --inspect FILE.zip prints what a bundle holds,
// as the window that opens one shows it, without a drive.
namespace BundleCommand {
QCoro::Task<ExitCode> write(DriveSession &session, CliRequest request, Console &console, ResultOutput &out);
ExitCode inspect(const CliRequest &request, Console &console, ResultOutput &out);
} // namespace BundleCommand
