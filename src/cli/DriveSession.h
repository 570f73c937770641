#pragma once

#include "cli/CommandLine.h"
#include "cli/ExitCode.h"
#include "cli/StderrMessages.h"
#include "link/DriveLink.h"
#include "link/DriveProbe.h"
#include "link/PortMap.h"
#include "link/QtSerialPort.h"
#include "link/StatusText.h"
#include "link/SteadyClock.h"

#include <QCoroTask>
#include <memory>
#include <optional>

class Console;
class SignalStop;
class SimulatedDrive;
class TraceFile;

// The drive link of one tunevo-cli run: the serial port the command line
// names (or the built-in simulated drive), the link over it, the optional
// line trace, and the probe that every command starts with.
class DriveSession {
public:
    explicit DriveSession(Console &console);
    ~DriveSession();

    // The map --com N is resolved against; the system's serial devices
    // unless set.
    void setPortMap(PortMap ports) { m_ports = std::move(ports); }

    // Finds the device the choice names (starting the simulated drive for
    // --simulate); reports why not and returns NoDrive (or Failure when the
    // simulated drive cannot start).
    ExitCode resolve(const PortChoice &choice);

    // Creates the trace file and sets it on the link. Reports a refusal on the
    // console and returns BadFile.
    ExitCode startTrace(const QString &path);

    // Opens the resolved device at 38400 8N2 and probes the drive; reports
    // why not and returns NoDrive.
    QCoro::Task<ExitCode> connect();

    // The signals that stop a command changing the current loop (step,
    // autotune, tune); none for the other commands.
    void setSignalStop(const SignalStop *stop) { m_signalStop = stop; }
    const SignalStop *signalStop() const { return m_signalStop; }
    // A stopping signal has come.
    bool stopRequested() const;

    DriveLink &link() { return m_link; }
    StatusText &status() { return m_status; }
    Messages &messages() { return m_messages; }
    QString device() const { return m_port.device(); }
    const DriveProbe::Outcome &probe() const { return m_probe; }
    // Why connect() found no drive, as it told the console; empty after a success.
    const QString &failure() const { return m_failure; }

private:
    QString deviceFor(const PortChoice &choice, QString *why);
    void fail(const QString &reason);

    std::optional<PortMap> m_ports;
    QString m_device;

    Console &m_console;
    SteadyClock m_clock;
    StatusText m_status;
    StderrMessages m_messages;
    QtSerialPort m_port;
    DriveLink m_link;
    std::unique_ptr<SimulatedDrive> m_simulatedDrive;
    std::unique_ptr<TraceFile> m_trace;
    DriveProbe::Outcome m_probe;
    QString m_failure;
    const SignalStop *m_signalStop = nullptr;
};
