#pragma once

#include "cli/CommandLine.h"
#include "cli/ExitCode.h"

#include <QCoroTask>
#include <QMap>

class Console;
class DriveSession;
class ResultOutput;

// tune: the guided search for current-loop gains that meet an overshoot
// target, as the tuning window's "Tune to target…" runs it.
namespace TuneCommand {
// The smallest test current tune accepts: below it one count of the
// drive's 1/1024 A is more than the 1 % end error the target allows.
constexpr float leastCurrent = 0.1f;

// Takes --overshoot, --current, --max-tests, --keep and --json into the
// request; returns why not (with the exit code in *code), or an empty text.
QString readOptions(const QMap<QString, QString> &given, CliRequest &request, ExitCode *code);

QCoro::Task<ExitCode> run(DriveSession &session, CliRequest request, Console &console, ResultOutput &out);
} // namespace TuneCommand
