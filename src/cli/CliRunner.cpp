#include "cli/CliRunner.h"

#include "cli/Console.h"
#include "cli/BundleCommand.h"
#include "cli/DiffCommands.h"
#include "cli/DrivePutBack.h"
#include "cli/FaultCommands.h"
#include "cli/HealthCommands.h"
#include "cli/ParameterCommands.h"
#include "cli/RegisterCommands.h"
#include "cli/ResultOutput.h"
#include "cli/SignalStop.h"
#include "cli/TuneCommand.h"
#include "cli/TuneOutput.h"
#include "cli/TuningCommands.h"

CliRunner::CliRunner(CliRequest request, Console &console, ResultOutput &out)
    : m_request(std::move(request))
    , m_console(console)
    , m_out(out)
    , m_session(console)
{
}

CliRunner::~CliRunner() = default;

bool CliRunner::isAvailable(CliCommand)
{
    return true;
}

QCoro::Task<int> CliRunner::run()
{
    ExitCode code = co_await runCommand();
    // A result that did not arrive is a failure even when the drive's part went well.
    if (m_out.failed()) {
        m_console.message(QStringLiteral("tunevo-cli: the result could not be written to %1").arg(m_out.failure()));
        if (code == ExitCode::Ok)
            code = ExitCode::OutputFailed;
    }
    co_return exitStatus(code);
}

QCoro::Task<ExitCode> CliRunner::runCommand()
{
    const CliCommand command = *m_request.command;
    if (!isAvailable(command)) {
        m_console.message(QStringLiteral("tunevo-cli: %1 is not available in this build").arg(commandName(command)));
        co_return ExitCode::Usage;
    }
    // Everything that can be checked is, before the trace file is created:
    // a command line refused for its file or its port can be run again as
    // it stands once that is mended. A file to write or compare is checked whole.
    ParameterFileContent content;
    if (command == CliCommand::Write || command == CliCommand::Diff) {
        if (const ExitCode checked = ParameterCommands::checkFile(m_request.inputPath, m_console, &content);
            checked != ExitCode::Ok)
            co_return checked;
    }
    if (command == CliCommand::Bundle && m_request.inspect)
        co_return BundleCommand::inspect(m_request, m_console, m_out);
    if (command == CliCommand::Bundle)
        co_return co_await writeBundle();
    // A command that changes the current loop puts the drive back when a
    // signal stops it, rather than dying with a candidate in RAM and the
    // drive in test mode.
    if (command == CliCommand::Step || command == CliCommand::Autotune || command == CliCommand::Tune) {
        m_signalStop = std::make_unique<SignalStop>();
        m_signalStop->setRepeatObserver([this](int signal) {
            m_console.message(QStringLiteral("tunevo-cli: %1 again; the drive is put back first (the starting gains, "
                                             "then register 2 <- 0)").arg(SignalStop::name(signal)));
        });
        m_session.setSignalStop(m_signalStop.get());
    }
    if (const ExitCode resolved = m_session.resolve(m_request.port); resolved != ExitCode::Ok)
        co_return resolved;
    if (const ExitCode traced = m_session.startTrace(m_request.tracePath); traced != ExitCode::Ok)
        co_return traced;

    // tune ends every outcome with its final line, also when it never reached the drive.
    const auto tuneEnds = [&](const QString &reason) {
        if (command == CliCommand::Tune)
            TuneOutput(m_out, m_request.json, TuneTarget {}).result({std::nullopt, QStringLiteral("untouched"), reason, 0});
    };
    if (const ExitCode connected = co_await m_session.connect(); connected != ExitCode::Ok) {
        tuneEnds(QStringLiteral("no drive"));
        co_return connected;
    }
    if (m_session.stopRequested()) {
        tuneEnds(QStringLiteral("stopped by %1").arg(SignalStop::name(m_signalStop->signal())));
        co_return DrivePutBack::beforeAnything(m_session, m_console);
    }

    switch (command) {
    case CliCommand::Probe:
        // With --json standard output holds the JSON object alone.
        if (m_request.json)
            m_console.message(QStringLiteral("tunevo-cli: drive found on %1").arg(m_session.device()));
        else
            m_out.line(QStringLiteral("drive found on %1").arg(m_session.device()));
        if (m_request.stats)
            co_return co_await HealthCommands::stats(m_session, m_request, m_console, m_out);
        co_return ExitCode::Ok;
    case CliCommand::Read:
        co_return co_await ParameterCommands::read(m_session, m_request, m_console, m_out);
    case CliCommand::Write:
        if (m_request.onlyDifferences)
            co_return co_await DiffCommands::writeOnlyDifferences(m_session, m_request, content, m_console, m_out);
        co_return co_await ParameterCommands::write(m_session, m_request, content, m_console, m_out);
    case CliCommand::Diff:
        co_return co_await DiffCommands::diff(m_session, m_request, content, m_console, m_out);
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
    case CliCommand::Tune:
        co_return co_await TuneCommand::run(m_session, m_request, m_console, m_out);
    case CliCommand::Bundle:
        break;
    }
    co_return ExitCode::Usage;
}

// A port that cannot be found or a drive that does not answer still gives a
// bundle with what could be had; the bundle notes what could not.
QCoro::Task<ExitCode> CliRunner::writeBundle()
{
    const ExitCode resolved = m_session.resolve(m_request.port);
    if (const ExitCode traced = m_session.startTrace(m_request.tracePath); traced != ExitCode::Ok)
        co_return traced;
    if (resolved == ExitCode::Ok)
        co_await m_session.connect();
    co_return co_await BundleCommand::write(m_session, m_request, m_console, m_out);
}
