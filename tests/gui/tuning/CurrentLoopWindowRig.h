/*
 * Runs the tuning window on a fake serial port, with a simulated drive answering behind it and all
 * timing driven by a virtual clock. The constructor opens the port, sets the link's baud figure
 * and marks a child window open, then open() creates, shows and settles the window. Tests reach
 * the window through widgets found by object name and move time forward with settle(). Faults
 * queued on the simulated drive's slave decide which requests get answers. requests() decodes the
 * bytes written to the port into 8-byte frames, so tests can compare what went on the line.
 */
#pragma once

#include "FakeSerialPort.h"
#include "RecordingMessages.h"
#include "SimulatedDriveResponder.h"
#include "VirtualClock.h"
#include "link/DriveLink.h"
#include "link/StatusText.h"
#include "shell/AppState.h"
#include "tuning/TuningValues.h"
#include "tuning/gui/CurrentLoopWindow.h"
#include "tuning/gui/StepPlot.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

// The tuning window on a fake port with the simulated drive behind it, in
// virtual time. The window stands alone; its load has run when the rig is made
// unless told otherwise.
struct CurrentLoopWindowRig {
    // One decoded request frame: function code, register, value (a word count for reads), and the
    // virtual instants of its first and last byte.
    struct Request {
        int function;
        int reg;
        int value;
        qint64 firstByteMs;
        qint64 lastByteMs;
        // Equality ignores both timestamps, so the zero-time frames built by write() and read()
        // match recorded ones; timing is checked through the timestamps directly.
        bool operator==(const Request &other) const
        {
            return function == other.function && reg == other.reg && value == other.value;
        }
    };

    // Declared before the port, link and drive because members are built in declaration order and
    // those three take the clock; moving it below them would hand them an unbuilt clock.
    VirtualClock clock;
    FakeSerialPort port {clock};
    RecordingMessages messages;
    StatusText status;
    // Comes after port, messages and status, which it takes by reference, for the same reason of
    // construction order.
    DriveLink link {port, clock, messages, status};
    AppState appState;
    TuningValues values;
    SimulatedDriveResponder drive {port, clock};
    // QPointer goes null if the window is deleted, which lets settle() and the destructor cope
    // with a window that is already gone.
    QPointer<CurrentLoopWindow> window;
    QList<qint64> finishedAt; // virtual instants at which a command of the window ended

    enum Load { Loaded, LoadPending };

    // The port is opened and the state set before open(), so the load that open() settles runs on
    // an open port.
    explicit CurrentLoopWindowRig(Load load = Loaded)
    {
        port.open(LineSettings {});
        link.state().baudKilo = 38;
        appState.childOpen = true;
        if (load == Loaded)
            open();
    }
    // Deleting a null QPointer does nothing, so a window that has already been deleted is not
    // deleted twice.
    ~CurrentLoopWindowRig() { delete window; }

    void open()
    {
        window = new CurrentLoopWindow(link, appState, status, messages, values);
        // The window is the connection's context, so the lambda is dropped together with the
        // window and never touches a dead rig.
        QObject::connect(window, &CurrentLoopWindow::operationFinished, window, [this] { finishedAt << clock.nowMs(); });
        window->show();
        // Settling here means a default-built rig hands tests a window whose load has already
        // finished.
        settle();
    }

    DriveModel &model() { return drive.model(); }
    QLineEdit *box(int i) const { return window->findChild<QLineEdit *>(QStringLiteral("Text1(%1)").arg(i)); }
    QString text(int i) const { return box(i)->text(); }
    void setText(int i, const QString &text) { box(i)->setText(text); }
    QPushButton *button(const char *name) const { return window->findChild<QPushButton *>(QLatin1String(name)); }
    StepPlot *plot() const { return window->findChild<StepPlot *>(QStringLiteral("Picture1")); }
    QTimer *dataSource() const { return window->findChild<QTimer *>(QStringLiteral("DataSource")); }

    // Lets virtual time run until no command of the window runs.
    bool settle(qint64 limitMs = 60000)
    {
        // Steps 1 ms at a time, so every timer and delivery due at an exact virtual instant fires
        // in order.
        const qint64 end = clock.nowMs() + limitMs;
        while (window && window->isBusy() && clock.nowMs() < end)
            clock.advance(1);
        // False only when the window is still busy after limitMs; a deleted window counts as
        // settled.
        return !window || !window->isBusy();
    }

    bool startAndSettle()
    {
        button("Command1")->click();
        return settle();
    }

    // The drive answers the next `count` requests, then ignores `drops`.
    void answerThenDrop(int count, int drops)
    {
        if (count > 0)
            drive.slave().faults().enqueue(Fault::pass().times(count));
        drive.slave().faults().enqueue(Fault::drop().times(drops));
    }

    QList<Request> requests() const
    {
        QList<Request> list;
        // Every request is 8 bytes; a partial frame at the end is left out. Bytes 1 to 5 hold the
        // function, then the register and value big-endian, so 01 06 00 02 00 01 decodes as
        // function 6, register 2, value 1.
        for (int i = 0; i + 8 <= port.written.size(); i += 8) {
            const QByteArray r = port.written.mid(i, 8);
            // writeTimes holds one instant per written byte, so bytes i and i+7 give the frame's
            // first and last byte times.
            list.append({quint8(r[1]), quint8(r[2]) << 8 | quint8(r[3]), quint8(r[4]) << 8 | quint8(r[5]),
                         port.writeTimes[i], port.writeTimes[i + 7]});
        }
        return list;
    }
    // Function 6 writes one register; function 3 reads, with value taken as the word count.
    static Request write(int reg, int value) { return {6, reg, value, 0, 0}; }
    static Request read(int reg, int count) { return {3, reg, count, 0, 0}; }
};

// QTest calls this overload to print a Request when a QCOMPARE fails and frees the result with
// delete[], hence qstrdup; only the first-byte time is printed.
inline char *toString(const CurrentLoopWindowRig::Request &r)
{
    return qstrdup(qPrintable(QStringLiteral("f%1 r%2 v%3 @%4").arg(r.function).arg(r.reg).arg(r.value).arg(r.firstByteMs)));
}
