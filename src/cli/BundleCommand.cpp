/*
 * Carries out both forms of the bundle command. write gathers a support bundle through the
 * session's link, trims it as the request asks and saves it as one file, then reports each part
 * that could not be had. inspect opens an existing bundle file and prints its summary line by
 * line, with no drive involved. Progress and failures go to the console; results go to the
 * ResultOutput.
 */
#include "cli/BundleCommand.h"

#include "cli/Console.h"
#include "cli/DriveSession.h"
#include "cli/ResultOutput.h"
#include "support/SupportBundleCollector.h"
#include "support/SupportBundleReader.h"
#include "support/SupportBundleText.h"
#include "support/SupportBundleWriter.h"

#include <QCoreApplication>

QCoro::Task<ExitCode> BundleCommand::write(DriveSession &session, CliRequest request, Console &console, ResultOutput &out)
{
    console.status(QStringLiteral("gathering the support bundle"));
    SupportBundleSources sources;
    sources.programName = QStringLiteral("tunevo-cli");
    sources.programVersion = QCoreApplication::applicationVersion();
    // The session's connection failure is put into the bundle's sources, so a bundle is still
    // written when no drive answered.
    sources.connectionProblem = session.failure();
    SupportBundleContent content = co_await collectSupportBundle(session.link(), sources);
    // With --no-frames the recent requests and replies are taken out before the file is written.
    SupportBundleText::leaveOut(content, false, request.noFrames);
    const QString error = SupportBundleWriter::write(request.bundlePath, content);
    if (!error.isEmpty()) {
        console.message(QStringLiteral("tunevo-cli: the support bundle could not be written to %1: %2").arg(request.bundlePath, error));
        co_return ExitCode::OutputFailed;
    }
    // The notes are reported only once the file has been written.
    for (const QString &note : content.notes)
        console.message(QStringLiteral("tunevo-cli: not in the bundle: %1").arg(note));
    out.line(QStringLiteral("support bundle written to %1").arg(request.bundlePath));
    co_return ExitCode::Ok;
}

ExitCode BundleCommand::inspect(const CliRequest &request, Console &console, ResultOutput &out)
{
    const OpenedSupportBundle bundle = SupportBundleReader::read(request.bundlePath);
    if (!bundle.ok()) {
        console.message(QStringLiteral("tunevo-cli: %1 is not a Tunevo support bundle: %2").arg(request.bundlePath, bundle.error));
        return ExitCode::BadFile;
    }
    QString summary = bundle.summary();
    // The trailing newline is dropped so that splitting gives no empty last line; a summary of
    // "a\nb\n" prints as two lines.
    if (summary.endsWith(QLatin1Char('\n')))
        summary.chop(1);
    for (const QString &line : summary.split(QLatin1Char('\n'))) {
        // The first line that cannot be written stops the printing with OutputFailed.
        if (!out.line(line))
            return ExitCode::OutputFailed;
    }
    return ExitCode::Ok;
}
