#pragma once

#include "LineRecord.h"
#include "RecordingMessages.h"

#include "SimulatedDrive.h"
#include "link/DriveLink.h"
#include "link/PortMap.h"
#include "link/QtSerialPort.h"
#include "link/StatusText.h"
#include "link/SteadyClock.h"
#include "link/gui/ComConfigWindow.h"
#include "shell/AppState.h"
#include "shell/MainWindow.h"

#include <QAction>
#include <QPushButton>
#include <QtTest>

inline const QString notFound = QStringLiteral("Com Not found! Please confirm connection and reconnect!");

// The program's main window on the real serial port, COM1 mapped to `device`.
struct RealShell {
    explicit RealShell(const QString &device)
    {
        ports.setDevice(1, device);
        link.setTrace(&record);
        window.show();
    }

    SteadyClock clock;
    StatusText status;
    RecordingMessages messages;
    AppState appState;
    PortMap ports;
    QtSerialPort *port = new QtSerialPort; // owned by the main window
    DriveLink link {*port, clock, messages, status};
    LineRecord record;
    MainWindow window {link, appState, status, messages, ports};

    QAction *button(int n) const { return window.findChild<QAction *>(QStringLiteral("Button(%1)").arg(n)); }
    ComConfigWindow *comConfig() const { return window.findChild<ComConfigWindow *>(QStringLiteral("Form2")); }

    bool driveButtonsEnabled(bool enabled) const
    {
        for (int n = 2; n <= 5; ++n) {
            if (button(n)->isEnabled() != enabled)
                return false;
        }
        return true;
    }

    // As a user does: Com Config is on the screen before its Open is clicked.
    void clickOpen()
    {
        button(1)->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        comConfig()->findChild<QPushButton *>(QStringLiteral("openPort"))->click();
    }

    // Opens the port until a probe finds the drive. The probe makes one
    // attempt without a reply wait; on a busy machine the drive's reply can
    // come after its last look, and then "Com Not found!" is the documented
    // outcome: only a miss the records show may be tried again.
    bool openUntilFound(const SimulatedDrive &drive, QString *why)
    {
        for (int round = 0; round < 5; ++round) {
            messages.shown.clear();
            record.clear();
            const int before = int(drive.records().size());
            clickOpen();
            if (!QTest::qWaitFor([this] { return !comConfig()->isBusy(); }, 5000)) {
                *why = QStringLiteral("the probe did not end");
                return false;
            }
            if (port->isOpen())
                return true;
            const QList<ReplyRecord> replies = drive.records().mid(before);
            const bool missed = messages.texts() == QStringList {notFound} && record.timingMisses(replies) == 1
                && record.brokenRules(replies).isEmpty();
            if (!missed) {
                *why = QStringLiteral("no drive found, and the records show no timing miss: %1")
                           .arg(messages.texts().join(u'|'));
                return false;
            }
        }
        *why = QStringLiteral("every probe missed its reply");
        return false;
    }
};
