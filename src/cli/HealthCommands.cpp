/*
 * Implements probe --stats. It sends up to request.reads one-register reads of register 0 at
 * address 1 over the session's link, then prints the link's health figures as text lines or JSON.
 * A read that gives up is counted and the run goes on; only a closed port ends it early. The
 * figures are printed even after failures. The exit code then checks output first, then a short
 * run, then reads that gave up.
 */
#include "cli/HealthCommands.h"

#include "cli/Console.h"
#include "cli/DriveSession.h"
#include "cli/ResultOutput.h"
#include "link/LinkFiguresJson.h"
#include "link/LinkFiguresText.h"

QCoro::Task<ExitCode> HealthCommands::stats(DriveSession &session, CliRequest request, Console &console, ResultOutput &out)
{
    DriveLink &link = session.link();
    int gaveUp = 0;
    int done = 0;
    // The figures of the reads alone, without the probe that found the drive.
    if (request.resetFigures)
        link.health().restart();
    console.beginPhase(QStringLiteral("reading register 0"), request.reads);
    // A port that went away ends the run; every read after it would give up alike.
    for (; done < request.reads && link.port().isOpen(); ++done) {
        // Address 1, register 0, one register.
        const TransactionResult result = co_await link.readRegisters(1, 0, 1);
        if (!result.ok)
            ++gaveUp;
        console.advance(done + 1);
    }
    console.endPhase();
    const LinkFigures figures = link.health().figures();
    bool printed = true;
    if (request.json) {
        printed = out.bytes(LinkFiguresJson::format(figures));
    } else {
        for (const QString &line : LinkFiguresText::lines(figures))
            printed = out.line(line) && printed;
    }
    if (!printed)
        co_return ExitCode::OutputFailed;
    // done falls short only when the loop stopped on a closed port. For example, with 10 reads
    // asked and a closed port after 3, the message reads "3 of 10 reads".
    if (done < request.reads) {
        console.message(QStringLiteral("tunevo-cli: the port closed after %1 of %2 reads").arg(done).arg(request.reads));
        co_return ExitCode::Communication;
    }
    if (gaveUp > 0) {
        console.message(QStringLiteral("tunevo-cli: %1 of %2 reads gave up").arg(gaveUp).arg(request.reads));
        co_return ExitCode::Communication;
    }
    co_return ExitCode::Ok;
}
