// tunevo-cli: the drive from scripts and production lines, on the same link,
// transfers and file format as the Tunevo windows.

#include "cli/CliHelp.h"
#include "cli/CliRunner.h"
#include "cli/CommandLine.h"
#include "cli/Console.h"
#include "cli/ResultOutput.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tunevo-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TUNEVO_VERSION));

    const CliRequest request = parseCommandLine(QCoreApplication::arguments().mid(1));
    switch (request.action) {
    case CliRequest::Action::Help: {
        const QString help = request.command ? CliHelp::command(*request.command) : CliHelp::program();
        std::fputs(help.toLocal8Bit().constData(), stdout);
        return 0;
    }
    case CliRequest::Action::Version:
        std::printf("tunevo-cli %s\n", TUNEVO_VERSION);
        return 0;
    case CliRequest::Action::Refuse:
        std::fprintf(stderr, "tunevo-cli: %s\nRun \"tunevo-cli --help\" for the commands and options.\n",
                     request.error.toLocal8Bit().constData());
        return exitStatus(request.refusal);
    case CliRequest::Action::Run:
        break;
    }

    Console console(stderr, ::isatty(::fileno(stderr)) == 1);
    ResultOutput out(stdout);
    CliRunner runner(request, console, out);
    int status = exitStatus(ExitCode::Failure);
    QTimer::singleShot(0, &app, [&] {
        QCoro::connect(runner.run(), &app, [&status](int code) {
            status = code;
            QCoreApplication::exit(code);
        });
    });
    app.exec();
    return status;
}
