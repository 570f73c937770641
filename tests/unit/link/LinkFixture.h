#pragma once

#include "FakeSerialPort.h"
#include "RecordingMessages.h"
#include "VirtualClock.h"
#include "link/DriveLink.h"
#include "link/StatusText.h"

#include <QTest>

// A drive link on a fake port in virtual time, the port open at 38400.
struct LinkFixture {
    VirtualClock clock;
    FakeSerialPort port{clock};
    RecordingMessages messages;
    StatusText status;
    DriveLink link{port, clock, messages, status};

    LinkFixture()
    {
        port.open(LineSettings{});
        link.state().baudKilo = 38;
    }

    template<typename T>
    T run(QCoro::Task<T> task)
    {
        return clock.finish(task);
    }
};
