/*
 * Owns the serial port, clock, status text and messages, and the DriveLink built over them, and
 * takes a command as far as a drive that answered. resolve turns the port choice into a device
 * path, startTrace may attach a trace file to the link, and connect opens that path and probes.
 * connect uses m_device, so resolve must have returned Ok first. Each failure goes through fail,
 * which prints the reason and keeps it in m_failure. The destructor detaches the trace, then
 * closes the port, then stops any simulated drive.
 */
#include "cli/DriveSession.h"

#include "cli/Console.h"
#include "cli/SignalStop.h"
#include "link/PortExplanation.h"
#include "link/PortMap.h"
#include "link/TraceFile.h"

#include "SimulatedDrive.h"

namespace {
const QString notFoundText = QStringLiteral("Com Not found! Please confirm connection and reconnect!");
} // namespace

// m_link is given m_port, m_clock, m_messages and m_status, which the class declares before it, so
// they are constructed before the link.
DriveSession::DriveSession(Console &console)
    : m_console(console)
    , m_messages(console)
    , m_link(m_port, m_clock, m_messages, m_status)
{
}

DriveSession::~DriveSession()
{
    // m_trace is declared after m_link and so is destroyed first; detaching it here keeps the link
    // from holding a pointer to a destroyed trace.
    m_link.setTrace(nullptr);
    m_port.close();
    if (m_simulatedDrive)
        m_simulatedDrive->stop();
}

bool DriveSession::stopRequested() const
{
    return m_signalStop && m_signalStop->requested();
}

ExitCode DriveSession::startTrace(const QString &path)
{
    // With no --trace path, tracing stays off and this is not an error.
    if (path.isEmpty())
        return ExitCode::Ok;
    QString error;
    // On failure create leaves the reason in error, which is reported under --trace.
    m_trace = TraceFile::create(path, m_clock, &error);
    if (!m_trace) {
        m_console.message(QStringLiteral("tunevo-cli: --trace: %1").arg(error));
        return ExitCode::BadFile;
    }
    m_link.setTrace(m_trace.get());
    return ExitCode::Ok;
}

QString DriveSession::deviceFor(const PortChoice &choice, QString *why)
{
    switch (choice.kind) {
    case PortChoice::Kind::Device:
        return choice.device;
    case PortChoice::Kind::ComNumber: {
        // The system's map is read at most once, and only when setPortMap gave none.
        if (!m_ports)
            m_ports = PortMap::fromSystem();
        const QString device = m_ports->device(choice.comNumber);
        // An empty device means the COM number has no mapping; the caller sees the empty path and
        // reports why.
        if (device.isEmpty())
            *why = QStringLiteral("COM%1 is not mapped to a serial device on this system").arg(choice.comNumber);
        return device;
    }
    case PortChoice::Kind::Simulated:
        // Kept in m_simulatedDrive so it outlives this call; the destructor stops it.
        m_simulatedDrive = std::make_unique<SimulatedDrive>();
        if (!m_simulatedDrive->start()) {
            *why = QStringLiteral("the simulated drive did not start: %1").arg(m_simulatedDrive->errorText());
            return QString();
        }
        // When a motor was given, it is fitted to the simulated drive's model before the port path
        // is returned.
        if (choice.motor)
            choice.motor->fit(m_simulatedDrive->model());
        return m_simulatedDrive->portPath();
    case PortChoice::Kind::None:
        break;
    }
    *why = QStringLiteral("no port chosen");
    return QString();
}

void DriveSession::fail(const QString &reason)
{
    m_failure = reason;
    m_console.message(QStringLiteral("tunevo-cli: %1").arg(reason));
}

ExitCode DriveSession::resolve(const PortChoice &choice)
{
    QString why;
    m_device = deviceFor(choice, &why);
    if (m_device.isEmpty()) {
        fail(why);
        // Only a simulated drive that would not start is Failure; an unmapped COM number or no
        // choice is NoDrive.
        return choice.kind == PortChoice::Kind::Simulated ? ExitCode::Failure : ExitCode::NoDrive;
    }
    return ExitCode::Ok;
}

QCoro::Task<ExitCode> DriveSession::connect()
{
    const QString device = m_device;
    m_port.setDevice(device);
    if (!m_port.open(LineSettings{})) {
        // The explanation comes from facts gathered about the device and whether the open was
        // refused as busy; when none applies, the port's own error text is used.
        QString reason = explainOpenFailure(device, gatherOpenFailureFacts(device, m_port.refusedAsBusy()));
        if (reason.isEmpty())
            reason = QStringLiteral("%1 cannot be opened: %2").arg(device, m_port.errorText());
        // The reason is also noted in the trace, so a trace file shows why the run ended.
        if (auto *trace = m_link.trace())
            trace->note(reason);
        fail(reason);
        co_return ExitCode::NoDrive;
    }
    // The line always runs at 38400 bit/s, 8 data bits, no parity, 2 stop bits.
    m_link.state().baudKilo = 38;
    if (auto *trace = m_link.trace())
        trace->note(QStringLiteral("%1 open at 38400 8N2; probing the drive").arg(device));

    // The outcome is kept for probe(), so commands can see what the probe found.
    m_probe = co_await DriveProbe::probe(m_link);
    if (auto *trace = m_link.trace())
        trace->note(m_probe.found ? QStringLiteral("a drive answered") : QStringLiteral("no drive answered"));
    if (!m_probe.found) {
        // The port is closed when no drive answers, so a failed connect leaves nothing open.
        m_port.close();
        fail(QStringLiteral("%1: %2").arg(device, notFoundText));
        co_return ExitCode::NoDrive;
    }
    co_return ExitCode::Ok;
}
