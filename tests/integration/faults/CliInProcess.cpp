/*
 * Runs the command line's runner inside the test process with its standard output and standard
 * error sent to temporary files, then reads both files back into a CliRun together with the
 * runner's exit code.
 */
#include "CliInProcess.h"

#include "cli/CliRunner.h"
#include "cli/CommandLine.h"
#include "cli/Console.h"
#include "cli/ResultOutput.h"

#include <cstdio>

namespace {
// Flushes and rewinds first, because the runner's writes leave the position at the end; it then
// reads in 4096-byte blocks until fread returns zero.
QByteArray contents(std::FILE *file)
{
    std::fflush(file);
    std::rewind(file);
    QByteArray bytes;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, qsizetype(n));
    return bytes;
}
} // namespace

QCoro::Task<CliRun> runCliInProcess(QStringList arguments)
{
    CliRun run;
    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();
    // If either temporary file cannot be made, the one that was opened is closed and the run comes
    // back with exitCode -1 and empty output.
    if (!out || !err) {
        if (out)
            std::fclose(out);
        if (err)
            std::fclose(err);
        co_return run;
    }
    {
        Console console(err, false);
        ResultOutput output(out);
        CliRunner runner(parseCommandLine(arguments), console, output);
        run.exitCode = co_await runner.run();
    }
    run.out = contents(out);
    run.err = contents(err);
    std::fclose(out);
    std::fclose(err);
    co_return run;
}
