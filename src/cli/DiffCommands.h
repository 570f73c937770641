#pragma once

#include "cli/CommandLine.h"
#include "cli/ExitCode.h"
#include "params/ParameterFile.h"

#include <QCoroTask>

class Console;
class DriveSession;
class ResultOutput;

// A parameter file beside what the drive holds, compared as the register
// words that writing the file sends. `content` has passed
// ParameterCommands::checkFile.
namespace DiffCommands {
// One line per parameter that differs; Ok when the drive holds the file,
// Differs when it does not.
QCoro::Task<ExitCode> diff(DriveSession &session, CliRequest request, ParameterFileContent content, Console &console,
                           ResultOutput &out);
// write --only-differences: reads the drive, writes only the registers that
// differ (in parameter order, 50 ms apart), reads those back and compares;
// the EEPROM save, when asked for, follows only a read-back that agrees.
QCoro::Task<ExitCode> writeOnlyDifferences(DriveSession &session, CliRequest request, ParameterFileContent content,
                                           Console &console, ResultOutput &out);
} // namespace DiffCommands
