#pragma once

#include "RecordingMessages.h"
#include "SimulatedDrive.h"
#include "link/DriveLink.h"
#include "link/QtSerialPort.h"
#include "link/StatusText.h"
#include "link/SteadyClock.h"

// The drive link on the real serial port against the simulated drive on a
// pseudo-terminal, in real time: what integration tests run against.
struct DriveOnLine {
    // The drive first: when its reply and the tool's wait fall due in the
    // same turn of the event loop, the reply goes out before the tool looks.
    SimulatedDrive drive;
    SteadyClock clock;
    RecordingMessages messages;
    StatusText status;
    QtSerialPort port;
    DriveLink link{port, clock, messages, status};

    // Starts the drive and opens the port at 38400 8N2; returns why not, or
    // an empty text when the line is up.
    QString start()
    {
        if (!drive.start())
            return drive.errorText();
        port.setDevice(drive.portPath());
        if (!port.open(LineSettings{}))
            return port.errorText();
        link.state().baudKilo = 38;
        return {};
    }
};
