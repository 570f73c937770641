#pragma once

#include "cli/CommandLine.h"
#include "cli/ExitCode.h"

#include <QCoroTask>
#include <QMap>

class Console;
class DriveSession;
class ResultOutput;
struct StepMetrics;

// tune: the guided search for current-loop gains that meet an overshoot
// target, as the tuning window's "Tune to target…" runs it.
namespace TuneCommand {
// Takes --overshoot, --current, --max-tests and --keep into the request;
// returns why not (with the exit code in *code), or an empty text.
QString readOptions(const QMap<QString, QString> &given, CliRequest &request, ExitCode *code);

QCoro::Task<ExitCode> run(DriveSession &session, CliRequest request, Console &console, ResultOutput &out);

// One candidate's line: its gains and figures.
QString candidateLine(int kp, int ki, const StepMetrics &metrics);
} // namespace TuneCommand
