#pragma once

#include "FakeFileDialogs.h"
#include "FakeSerialPort.h"
#include "RecordingMessages.h"
#include "SimulatedDriveResponder.h"
#include "VirtualClock.h"
#include "link/DriveLink.h"
#include "link/StatusText.h"
#include "params/gui/ParameterWindow.h"
#include "shell/AppState.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPair>
#include <QPushButton>
#include <QTableView>

// The parameter window on a fake port, with the simulated drive behind it,
// in virtual time.
struct ParameterWindowRig {
    VirtualClock clock;
    FakeSerialPort port {clock};
    RecordingMessages messages;
    StatusText status;
    DriveLink link {port, clock, messages, status};
    AppState appState;
    FakeFileDialogs dialogs;
    SimulatedDriveResponder drive {port, clock};
    QPointer<ParameterWindow> window;
    std::unique_ptr<QMdiArea> mainArea;   // when the window sits in a sub-window frame
    QPointer<QMdiSubWindow> frame;

    enum Hosting { Alone, InMainWindow };

    explicit ParameterWindowRig(Hosting hosting = Alone)
    {
        port.open(LineSettings {});
        link.state().baudKilo = 38;
        appState.childOpen = true;
        window = new ParameterWindow(link, appState, messages, dialogs);
        if (hosting == InMainWindow) {
            mainArea = std::make_unique<QMdiArea>();
            frame = mainArea->addSubWindow(window);
            mainArea->show();
        }
        window->show();
    }
    ~ParameterWindowRig() { delete window; }

    QPushButton *button(const char *name) const { return window->findChild<QPushButton *>(QLatin1String(name)); }
    void click(const char *name) { button(name)->click(); }
    void toolbar(int number) { window->toolbarButton(number)->trigger(); }
    QString label() const { return window->findChild<QLabel *>(QStringLiteral("Label1"))->text(); }
    QAbstractItemModel *grid() const { return window->findChild<QTableView *>(QStringLiteral("MSFlexGrid1"))->model(); }
    QString cell(int row, int column) const { return grid()->index(row, column).data().toString(); }

    // Lets virtual time run until the window's command has ended.
    bool settle(qint64 limitMs = 600000)
    {
        const qint64 end = clock.nowMs() + limitMs;
        while (window && window->isBusy() && clock.nowMs() < end)
            clock.advance(1);
        return !window || !window->isBusy();
    }

    DriveModel &model() { return drive.model(); }
    // The drive answers the next `count` requests normally, then ignores
    // `drops` requests.
    void answerThenDrop(int count, int drops)
    {
        drive.slave().faults().enqueue(Fault::pass().times(count));
        drive.slave().faults().enqueue(Fault::drop().times(drops));
    }

    // Registers of the requests on the wire with the given function code.
    QList<int> requestedRegisters(int function) const
    {
        QList<int> registers;
        for (const auto &[reg, quantity] : requests(function))
            registers << reg;
        return registers;
    }
    // Register and value of every write request on the wire, in order.
    QList<QPair<int, int>> writeRequests() const { return requests(6); }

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
