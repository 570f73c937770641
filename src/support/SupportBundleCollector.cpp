/*
 * Gathers a support bundle's content in one coroutine. Program and system facts come first. Then,
 * only when the port is open and a probe finds the drive, the parameters and fault history are
 * read over the link, with the parameter window's grid as the fallback for parameters. The
 * captured step runs, the port description and the link's figures and recent frames follow. A part
 * that cannot be had adds a sentence to notes instead of stopping the collection.
 */
#include "support/SupportBundleCollector.h"

#include "errortrace/FaultHistoryTransfer.h"
#include "link/Clock.h"
#include "link/DriveLink.h"
#include "link/LinkHealth.h"
#include "link/DriveProbe.h"
#include "link/LinkFiguresText.h"
#include "link/PortExplanation.h"
#include "link/RecentFramesText.h"
#include "link/SerialPort.h"
#include "params/ParameterTransfer.h"

#include <QSysInfo>

QString describeSystem()
{
    // Four QSysInfo facts are joined with commas, except the kernel type and version, which share
    // one part separated by a space.
    return QStringLiteral("%1, %2 %3, %4")
        .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion(),
             QSysInfo::currentCpuArchitecture());
}

namespace {
QStringList portDetails(SerialPort &port)
{
    const QString device = port.device();
    // An empty device name means no port was picked in this run, and a single line says so.
    if (device.isEmpty())
        return {QStringLiteral("No port has been chosen in this run.")};
    // An open port is described with fixed line settings; the device's own details from
    // describePortDevice follow, each indented by two spaces.
    QStringList lines {QStringLiteral("Port %1, %2").arg(device, port.isOpen() ? QStringLiteral("open at 38400 bit/s, 8 data bits, no parity, 2 stop bits")
                                                                                 : QStringLiteral("closed"))};
    const QStringList details = describePortDevice(device);
    for (const QString &line : details)
        lines << QStringLiteral("  ") + line;
    return lines;
}
} // namespace

QCoro::Task<SupportBundleContent> collectSupportBundle(DriveLink &link, SupportBundleSources sources)
{
    SupportBundleContent content;
    content.writtenAt = QDateTime::currentDateTime();
    content.programName = sources.programName;
    content.programVersion = sources.programVersion;
    content.qtVersion = QString::fromLatin1(qVersion());
    content.system = describeSystem();
    content.screenshotPng = sources.screenshotPng;

    SerialPort &port = link.port();
    const QString device = port.device();
    bool driveAnswered = false;
    // With the port closed no probe is made; the caller's connection problem, when it gives one,
    // becomes the reason in the note.
    if (!port.isOpen()) {
        content.notes << QStringLiteral("the drive's parameters and fault history: %1")
                             .arg(sources.connectionProblem.isEmpty() ? QStringLiteral("the port was not open")
                                                                      : sources.connectionProblem);
    } else {
        // Without an answer to the probe, both reads are skipped and one note covers them.
        const DriveProbe::Outcome probe = co_await DriveProbe::probe(link);
        driveAnswered = probe.found;
        if (!driveAnswered)
            content.notes << QStringLiteral("the drive's parameters and fault history: no drive answered on %1").arg(device);
    }

    // A non-empty testMode blocks the reads even though the drive answered, and its text becomes
    // the reason in the note.
    if (driveAnswered && !sources.testMode.isEmpty()) {
        content.notes << QStringLiteral("the drive's parameters and fault history: not read, because %1").arg(sources.testMode);
    } else if (driveAnswered) {
        ParameterTransfer transfer(link);
        const ParameterTransfer::ReadOutcome read = co_await transfer.readAllParameters(parameterDefaults());
        // An abandoned read leaves parameters empty, so the grid fallback below still applies.
        if (!read.abandoned) {
            content.parameters = ParameterFileContent {parameterNames(), read.values};
            content.parametersSource = QStringLiteral("read from the drive when the bundle was written");
        } else {
            content.notes << QStringLiteral("the drive's parameters: the read gave up after %1 failed exchanges").arg(read.retryCount);
        }
        FaultHistoryTransfer history(link);
        // The fault history is read however the parameter read went; an empty result adds a note
        // that gives the attempt count.
        content.faultHistory = co_await history.readHistory();
        if (!content.faultHistory)
            content.notes << QStringLiteral("the fault history: its read gave up after %1 attempts").arg(FaultHistoryTransfer::attempts);
    }
    // The grid is asked only when the drive gave no values and a grid source was passed; values
    // read from the drive always take priority.
    if (!content.parameters && sources.gridParameters) {
        content.parameters = sources.gridParameters();
        if (content.parameters)
            content.parametersSource = QStringLiteral("as the parameter window's grid showed them (not read from the drive)");
    }
    // This note also appears when no grid source was passed at all.
    if (!content.parameters)
        content.notes << QStringLiteral("parameters: the parameter window showed none either");

    // Runs are copied in index order; without a capture source the list stays empty and the note
    // below is added.
    if (sources.captures)
        for (int i = 0; i < sources.captures->runCount(); ++i)
            content.captures.append(sources.captures->runAt(i));
    if (content.captures.isEmpty())
        content.notes << QStringLiteral("step responses: none was captured in this run");

    content.portDetails = portDetails(port);
    const LinkHealth &health = link.health();
    content.linkFigures = LinkFiguresText::lines(health.figures());
    // Both present-time values are taken here, after the reads, rather than at writtenAt, which
    // was set at the start of collection.
    content.recentFrames = RecentFramesText::format(health.recentFrames().events(), health.recentFrames().dropped(),
                                                    health.clock().nowUs(), QDateTime::currentDateTime());
    co_return content;
}
