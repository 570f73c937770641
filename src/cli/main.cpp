// tunevo-cli: the drive from scripts and production lines, on the same link,
// transfers and file format as the Tunevo windows.

#include "cli/CliHelp.h"
#include "cli/CliRunner.h"
#include "cli/CommandLine.h"
#include "cli/Console.h"
#include "cli/ResultOutput.h"

#include <QCoreApplication>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {
// A standard stream the caller closed gets /dev/null in its place before
// anything else is opened: otherwise the serial port or the trace could take
// its number and receive what is meant for the stream. Returns the streams
// (bit 0 input, 1 output, 2 error) that were closed.
int occupyClosedStandardStreams()
{
    int closed = 0;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        closed |= 1 << fd;
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
    return closed;
}

// Help and version text: their failure to arrive is reported like a result's.
int printText(const QString &text)
{
    ResultOutput out(stdout);
    if (out.bytes(text.toLocal8Bit()))
        return 0;
    std::fprintf(stderr, "tunevo-cli: %s\n", out.failure().toLocal8Bit().constData());
    return exitStatus(ExitCode::OutputFailed);
}
} // namespace

int main(int argc, char *argv[])
{
    const int closedStreams = occupyClosedStandardStreams();
    // A reader that went away makes a write fail with EPIPE, which is
    // reported, instead of ending the program without a word.
    std::signal(SIGPIPE, SIG_IGN);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tunevo-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TUNEVO_VERSION));

    const CliRequest request = parseCommandLine(QCoreApplication::arguments().mid(1));
    switch (request.action) {
    case CliRequest::Action::Help:
        return printText(request.command ? CliHelp::command(*request.command) : CliHelp::program());
    case CliRequest::Action::Version:
        return printText(QStringLiteral("tunevo-cli %1\n").arg(QStringLiteral(TUNEVO_VERSION)));
    case CliRequest::Action::Refuse:
        std::fprintf(stderr, "tunevo-cli: %s\nRun \"tunevo-cli --help\" for the commands and options.\n",
                     request.error.toLocal8Bit().constData());
        return exitStatus(request.refusal);
    case CliRequest::Action::Run:
        break;
    }

    Console console(stderr, ::isatty(::fileno(stderr)) == 1);
    ResultOutput out(stdout);
    if (closedStreams & (1 << 1))
        out.markClosed();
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
