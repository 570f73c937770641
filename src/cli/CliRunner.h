#pragma once

#include "cli/CommandLine.h"
#include "cli/DriveSession.h"

#include <QCoroTask>
#include <memory>

class Console;
class ResultOutput;
class SignalStop;

// Runs one checked command line: the file checks and the device that come
// before any traffic, then the trace, the port and probe, the command, and
// the check that every result reached its output. Returns the exit status.
class CliRunner {
public:
    CliRunner(CliRequest request, Console &console, ResultOutput &out);
    ~CliRunner();

    QCoro::Task<int> run();

    // The map --com N is resolved against (the system's serial devices unless set).
    void setPortMap(PortMap ports) { m_session.setPortMap(std::move(ports)); }

    static bool isAvailable(CliCommand command);

private:
    QCoro::Task<ExitCode> runCommand();
    QCoro::Task<ExitCode> writeBundle();

    CliRequest m_request;
    Console &m_console;
    ResultOutput &m_out;
    DriveSession m_session;
    std::unique_ptr<SignalStop> m_signalStop;
};
