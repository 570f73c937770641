#include "cli/CliRunner.h"

#include "cli/Console.h"
#include "cli/BundleCommand.h"
#include "cli/FaultCommands.h"
#include "cli/HealthCommands.h"
#include "cli/ParameterCommands.h"
#include "cli/RegisterCommands.h"
#include "cli/ResultOutput.h"
#include "cli/TuningCommands.h"

CliRunner::CliRunner(CliRequest request, Console &console, ResultOutput &out)
    : m_request(std::move(request))
    , m_console(console)
    , m_out(out)
    , m_session(console)
{
}

bool CliRunner::isAvailable(CliCommand)
{
    return true;
}

QCoro::Task<int> CliRunner::run()
{
    const ExitCode code = co_await runCommand();
    co_return exitStatus(code);
}

QCoro::Task<ExitCode> CliRunner::runCommand()
{
    const CliCommand command = *m_request.command;
    if (!isAvailable(command)) {
        m_console.message(QStringLiteral("tunevo-cli: %1 is not available in this build").arg(commandName(command)));
        co_return ExitCode::Usage;
    }
    if (const ExitCode traced = m_session.startTrace(m_request.tracePath); traced != ExitCode::Ok)
        co_return traced;

    // A file to write is checked whole before the drive is touched.
    ParameterFileContent content;
    if (command == CliCommand::Write) {
        if (const ExitCode checked = ParameterCommands::checkFile(m_request.inputPath, m_console, &content);
            checked != ExitCode::Ok)
            co_return checked;
    }

    const ExitCode connected = co_await m_session.connect(m_request.port);
    // A drive that does not answer still gives a bundle with what could be had.
    if (command == CliCommand::Bundle)
        co_return co_await BundleCommand::write(m_session, m_request, m_console, m_out);
    if (connected != ExitCode::Ok)
        co_return connected;

    switch (command) {
    case CliCommand::Probe:
        m_out.line(QStringLiteral("drive found on %1").arg(m_session.device()));
        if (m_request.stats)
            co_return co_await HealthCommands::stats(m_session, m_request, m_console, m_out);
        co_return ExitCode::Ok;
    case CliCommand::Read:
        co_return co_await ParameterCommands::read(m_session, m_request, m_console, m_out);
    case CliCommand::Write:
        co_return co_await ParameterCommands::write(m_session, m_request, content, m_console, m_out);
    case CliCommand::Eeprom:
        co_return co_await ParameterCommands::eeprom(m_session, m_console, m_out);
    case CliCommand::Reset:
        co_return co_await ParameterCommands::reset(m_session, m_console, m_out);
    case CliCommand::Get:
        co_return co_await RegisterCommands::get(m_session, m_request, m_console, m_out);
    case CliCommand::Set:
        co_return co_await RegisterCommands::set(m_session, m_request, m_console);
    case CliCommand::Errors:
        co_return co_await FaultCommands::errors(m_session, m_request, m_console, m_out);
    case CliCommand::Step:
        co_return co_await TuningCommands::step(m_session, m_request, m_console, m_out);
    case CliCommand::Autotune:
        co_return co_await TuningCommands::autotune(m_session, m_console, m_out);
    case CliCommand::Bundle:
        break;
    }
    co_return ExitCode::Usage;
}
