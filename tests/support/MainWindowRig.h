#pragma once

// The main window as the program shows it, on the fake port with the simulated
// drive's logic behind it and the virtual clock: built, then shown with the
// port opened from Com Config as the user does. For GUI tests of a drive
// window inside the main window.
#include "FakeSerialPort.h"
#include "RecordingMessages.h"
#include "SimulatedDriveResponder.h"
#include "VirtualClock.h"
#include "link/DriveLink.h"
#include "link/PortMap.h"
#include "link/StatusText.h"
#include "link/gui/ComConfigWindow.h"
#include "shell/AppState.h"
#include "shell/MainWindow.h"

#include <QAction>
#include <QPushButton>
#include <memory>

class MainWindowRig {
public:
    explicit MainWindowRig(const QString &device) : ports(PortMap::fromDevices({device})) {}

    // The port, the drive behind it, the link and the main window (not shown
    // yet, so that drive windows can be registered first).
    void build()
    {
        port = new FakeSerialPort(clock); // the main window takes it over
        drive = std::make_unique<SimulatedDriveResponder>(*port, clock);
        link = std::make_unique<DriveLink>(*port, clock, messages, status);
        main = std::make_unique<MainWindow>(*link, appState, status, messages, ports);
    }

    // Shows the main window, opens Com Config from toolbar button 1 and its
    // port, and lets the probe finish. Returns Com Config, still open.
    ComConfigWindow *showAndOpenPort()
    {
        main->show();
        command(QStringLiteral("Button(1)"))->trigger();
        auto *comConfig = main->findChild<ComConfigWindow *>(QStringLiteral("Form2"));
        comConfig->findChild<QPushButton *>(QStringLiteral("openPort"))->click();
        for (int ms = 0; ms < 10000 && comConfig->isBusy(); ++ms)
            clock.advance(1);
        return comConfig;
    }

    QAction *command(const QString &name) const { return main->findChild<QAction *>(name); }

    // Everything made by build() goes, the main window first.
    void reset()
    {
        main.reset();
        drive.reset();
        link.reset();
        appState = AppState();
    }

    VirtualClock clock;
    StatusText status;
    RecordingMessages messages;
    AppState appState;
    PortMap ports;
    FakeSerialPort *port = nullptr;
    std::unique_ptr<SimulatedDriveResponder> drive;
    std::unique_ptr<DriveLink> link;
    std::unique_ptr<MainWindow> main;
};
