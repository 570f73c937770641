#pragma once

#include "FakeSerialPort.h"
#include "RecordingMessages.h"
#include "ReplyBytes.h"
#include "VirtualClock.h"

#include "link/DriveLink.h"
#include "link/PortMap.h"
#include "link/StatusText.h"
#include "link/gui/ComConfigWindow.h"
#include "shell/AppState.h"
#include "shell/MainWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStringList>

// The main window on a fake port in virtual time, with COM1 and COM2 mapped.
struct ShellFixture {
    VirtualClock clock;
    StatusText status;
    RecordingMessages messages;
    AppState appState;
    PortMap ports = PortMap::fromDevices({QStringLiteral("/dev/fake1"), QStringLiteral("/dev/fake0")});
    FakeSerialPort *port = new FakeSerialPort(clock); // owned by the main window
    DriveLink link {*port, clock, messages, status};
    MainWindow window {link, appState, status, messages, ports};

    ShellFixture() { window.show(); }

    // A drive that answers the one-register read of register 0 after delayMs.
    void driveAnswers(int delayMs = 0)
    {
        port->responder = [this, delayMs](const QByteArray &request) {
            if (request.left(2) == QByteArray("\x01\x03", 2))
                port->deliverAt(clock.nowMs() + delayMs, ReplyBytes::readReply({0x0123}));
        };
    }

    QAction *command(const QString &name) const { return window.findChild<QAction *>(name); }
    QAction *button(int n) const { return command(QStringLiteral("Button(%1)").arg(n)); }

    ComConfigWindow *comConfig() const { return window.findChild<ComConfigWindow *>(QStringLiteral("Form2")); }
    QPushButton *openPort() const { return comConfig()->findChild<QPushButton *>(QStringLiteral("openPort")); }

    // Lets deferred deletions and queued calls run.
    static void settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Runs virtual time until the Com Config window is idle (or gone).
    bool runUntilIdle()
    {
        for (int ms = 0; ms < 10000 && comConfig() && comConfig()->isBusy(); ++ms)
            clock.advance(1);
        settle();
        return !comConfig() || !comConfig()->isBusy();
    }

    // Clicks "Open"/"Close" and waits for the outcome.
    bool clickOpenPort()
    {
        openPort()->click();
        return runUntilIdle();
    }

    // Opens the port from the Com Config window with a drive behind it.
    void connectDrive()
    {
        driveAnswers();
        button(1)->trigger();
        clickOpenPort();
    }

    // objectNames of the child windows the user can see, sorted.
    QStringList visibleWindows() const
    {
        settle();
        QStringList names;
        for (QMdiSubWindow *frame : window.clientArea()->subWindowList(QMdiArea::CreationOrder)) {
            if (frame->isVisible() && frame->widget())
                names << frame->widget()->objectName();
        }
        names.sort();
        return names;
    }

    QWidget *frameOf(const QString &name) const
    {
        for (QMdiSubWindow *frame : window.clientArea()->subWindowList()) {
            if (frame->widget() && frame->widget()->objectName() == name)
                return frame;
        }
        return nullptr;
    }

    bool driveButtonsEnabled(bool enabled) const
    {
        for (int n = 2; n <= 5; ++n) {
            if (button(n)->isEnabled() != enabled)
                return false;
        }
        return true;
    }
};
