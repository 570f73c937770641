#pragma once

#include "cli/CommandLine.h"
#include "cli/ExitCode.h"
#include "params/ParameterFile.h"

#include <QCoroTask>

class Console;
class DriveSession;
class ResultOutput;

// The parameter window's whole-set operations from the command line: the same
// transfers, file format and drive rules.
namespace ParameterCommands {
QCoro::Task<ExitCode> read(DriveSession &session, CliRequest request, Console &console, ResultOutput &out);
// content has passed checkFile.
QCoro::Task<ExitCode> write(DriveSession &session, CliRequest request, ParameterFileContent content, Console &console,
                            ResultOutput &out);
QCoro::Task<ExitCode> eeprom(DriveSession &session, Console &console, ResultOutput &out);
QCoro::Task<ExitCode> reset(DriveSession &session, Console &console, ResultOutput &out);

// Checks a parameter file before the drive is touched: it must read as a
// parameter file and every value must fit its register. Reports on the
// console; Ok, BadFile or OutOfRange.
ExitCode checkFile(const QString &path, Console &console, ParameterFileContent *content);
} // namespace ParameterCommands
