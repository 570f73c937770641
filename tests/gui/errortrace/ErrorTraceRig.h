#pragma once

#include "FakeSerialPort.h"
#include "RecordingMessages.h"
#include "SimulatedDriveResponder.h"
#include "VirtualClock.h"
#include "errortrace/ClockTimer.h"
#include "errortrace/gui/ErrorTraceWindow.h"
#include "errortrace/gui/FaultIndicator.h"
#include "link/DriveLink.h"
#include "link/StatusText.h"
#include "shell/AppState.h"
#include "shell/ChildWindowFrame.h"

#include <QCoreApplication>
#include <QMdiArea>
#include <QPair>
#include <QPointer>
#include <QPushButton>

#include <memory>

// The error trace window on a fake port with the simulated drive behind it,
// in virtual time; alone or in a sub-window frame of a client area.
struct ErrorTraceRig {
    enum Hosting { Alone, InFrame };

    VirtualClock clock;
    FakeSerialPort port {clock};
    RecordingMessages messages;
    StatusText status;
    DriveLink link {port, clock, messages, status};
    AppState appState;
    SimulatedDriveResponder drive {port, clock};
    std::unique_ptr<QMdiArea> area;
    QPointer<ErrorTraceWindow> window;
    QPointer<ChildWindowFrame> frame;

    // Seeds the drive's history; the window starts loading when it is made.
    explicit ErrorTraceRig(const QList<quint16> &history, Hosting hosting = Alone, bool driveSilent = false)
    {
        port.open(LineSettings {});
        link.state().baudKilo = 38;
        drive.model().seedFaultHistory(history);
        if (driveSilent)
            drive.slave().faults().setPersistent(Fault::drop());
        appState.childOpen = true;
        window = new ErrorTraceWindow(link, appState);
        if (hosting == InFrame) {
            area = std::make_unique<QMdiArea>();
            frame = new ChildWindowFrame(window);
            frame->placeIn(area.get());
            area->show();
            frame->showContent();
        } else {
            window->show();
        }
    }

    ~ErrorTraceRig()
    {
        delete frame;
        delete window;
        area.reset();
        // Coroutines still waiting end once they find the window gone.
        clock.advance(2000);
    }

    // Lets virtual time run until the window has read the history.
    bool settleLoad(qint64 limitMs = 10000)
    {
        const qint64 end = clock.nowMs() + limitMs;
        while (window && window->isLoading() && clock.nowMs() < end)
            clock.advance(1);
        return window && !window->isLoading();
    }

    static void deleteClosedWindows() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    FaultIndicator *indicator(int number) const
    {
        return window->findChild<FaultIndicator *>(QStringLiteral("Shape1(%1)").arg(number));
    }
    QPushButton *clearAllButton() const { return window->findChild<QPushButton *>(QStringLiteral("Command1(1)")); }
    ClockTimer *timer1() const { return window->findChild<ClockTimer *>(QStringLiteral("Timer1")); }

    // Numbers of the indicators filled red, in order.
    QList<int> redIndicators() const
    {
        QList<int> red;
        for (int n = 0; n < 160; ++n) {
            if (indicator(n)->fillColor() == QColor(255, 0, 0))
                red << n;
            else if (indicator(n)->fillColor() != QColor(0, 255, 0))
                return {-1}; // neither red nor green
        }
        return red;
    }

    // Register and count (read) or value (write) of every request with the
    // given function code, in order.
    QList<QPair<int, int>> requests(int function) const
    {
        QList<QPair<int, int>> list;
        for (const QByteArray &request : port.requests) {
            if (quint8(request[1]) == function)
                list.append({quint8(request[2]) << 8 | quint8(request[3]), quint8(request[4]) << 8 | quint8(request[5])});
        }
        return list;
    }
};
