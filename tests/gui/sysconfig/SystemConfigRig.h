#pragma once

#include "FakeSerialPort.h"
#include "RecordingMessages.h"
#include "SimulatedDriveResponder.h"
#include "VirtualClock.h"
#include "link/DriveLink.h"
#include "link/StatusText.h"
#include "shell/AppState.h"
#include "sysconfig/gui/SystemConfigWindow.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPair>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include <memory>

// The system configuration window on a fake port, with the simulated drive
// behind it, in virtual time.
struct SystemConfigRig {
    VirtualClock clock;
    FakeSerialPort port {clock};
    RecordingMessages messages;
    StatusText status;
    DriveLink link {port, clock, messages, status};
    AppState appState;
    SimulatedDriveResponder drive {port, clock};
    QPointer<SystemConfigWindow> window;
    std::unique_ptr<QMdiArea> mainArea;   // when the window sits in a sub-window frame
    QPointer<QMdiSubWindow> frame;

    enum Hosting { Alone, InFrame };

    SystemConfigRig()
    {
        port.open(LineSettings {});
        link.state().baudKilo = 38;
    }
    ~SystemConfigRig() { delete window; }

    // Opens the window as the main window does; the load starts at once.
    void open(Hosting hosting = Alone)
    {
        window = new SystemConfigWindow(link, appState, status, messages);
        if (hosting == InFrame) {
            mainArea = std::make_unique<QMdiArea>();
            frame = mainArea->addSubWindow(window);
            frame->setAttribute(Qt::WA_DeleteOnClose);
            mainArea->show();
        }
        window->show();
    }
    // Opens the window and lets its load finish; then forgets the load's traffic.
    bool openLoaded(Hosting hosting = Alone)
    {
        open(hosting);
        const bool done = settle();
        port.requests.clear();
        messages.shown.clear();
        return done;
    }

    // Lets virtual time run until no handler of the window waits for the drive.
    bool settle(qint64 limitMs = 600000)
    {
        const qint64 end = clock.nowMs() + limitMs;
        while (window && window->runningHandlers() > 0 && clock.nowMs() < end)
            clock.advance(1);
        clock.advance(20); // replies still on their way
        return !window || window->runningHandlers() == 0;
    }

    template<typename T = QWidget>
    T *control(const QString &name) const
    {
        return window->findChild<T *>(name);
    }
    QLineEdit *box(const QString &name) const { return control<QLineEdit>(name); }
    QSlider *slider(const QString &name) const { return control<QSlider>(name); }
    QCheckBox *check(const QString &name) const { return control<QCheckBox>(name); }
    QRadioButton *option(const QString &name) const { return control<QRadioButton>(name); }
    QPushButton *button(const QString &name) const { return control<QPushButton>(name); }
    QString text(const QString &name) const { return box(name)->text(); }

    // Goes into a box (with the mouse), types into it key by key, as the user
    // does, then presses Enter.
    void type(const QString &name, const QString &text, bool enter = true)
    {
        QLineEdit *edit = box(name);
        QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
        QCoreApplication::sendEvent(edit, &in);
        edit->clear();
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(edit, &press);
        }
        if (enter) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            QCoreApplication::sendEvent(edit, &press);
        }
    }
    // The user leaves the box with the Tab key (having clicked into it).
    void leave(const QString &name)
    {
        QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
        QCoreApplication::sendEvent(box(name), &in);
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(box(name), &out);
    }
    // The user gives a control the focus with the Tab key.
    void focus(const QString &name)
    {
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QCoreApplication::sendEvent(control(name), &in);
    }

    DriveModel &model() { return drive.model(); }
    void dropAll(int count = 1000) { drive.slave().faults().enqueue(Fault::drop().times(count)); }
    void answerThenDrop(int count, int drops)
    {
        drive.slave().faults().enqueue(Fault::pass().times(count));
        drive.slave().faults().enqueue(Fault::drop().times(drops));
    }

    // Register and quantity (count or value) of every request with the given
    // function code, in order.
    QList<QPair<int, int>> requests(int function) const
    {
        QList<QPair<int, int>> list;
        for (const QByteArray &request : port.requests) {
            if (quint8(request[1]) == function)
                list.append({quint8(request[2]) << 8 | quint8(request[3]), quint8(request[4]) << 8 | quint8(request[5])});
        }
        return list;
    }
    QList<QPair<int, int>> writes() const { return requests(6); }
    QList<int> readRegisters() const
    {
        QList<int> registers;
        for (const auto &[reg, count] : requests(3))
            registers << reg;
        return registers;
    }

    QStringList shownMessages() const
    {
        QStringList list;
        for (const auto &m : messages.shown)
            list << m.text + QStringLiteral(" | ") + m.title;
        return list;
    }
};
