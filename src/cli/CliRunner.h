#pragma once

#include "cli/CommandLine.h"
#include "cli/DriveSession.h"

#include <QCoroTask>

class Console;
class ResultOutput;

// Runs one checked command line: the trace, the file checks that come before
// any traffic, the port and probe, then the command. Returns the exit status.
class CliRunner {
public:
    CliRunner(CliRequest request, Console &console, ResultOutput &out);

    QCoro::Task<int> run();

    static bool isAvailable(CliCommand command);

private:
    QCoro::Task<ExitCode> runCommand();

    CliRequest m_request;
    Console &m_console;
    ResultOutput &m_out;
    DriveSession m_session;
};
