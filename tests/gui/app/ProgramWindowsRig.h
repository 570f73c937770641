#pragma once

// Every window of the program in the main window, as the program puts them
// together, on the fake port with the simulated drive behind it and the
// virtual clock; the port opened from Com Config.
#include "../params/FakeFileDialogs.h"
#include "AnsweringQuestions.h"
#include "MainWindowRig.h"
#include "errortrace/gui/ErrorTraceWindow.h"
#include "params/gui/ParameterWindow.h"
#include "shell/MainWindow.h"
#include "sysconfig/gui/SystemConfigWindow.h"
#include "tuning/StepHistory.h"
#include "tuning/TuningValues.h"
#include "tuning/gui/CurrentLoopWindow.h"
#include "tuning/gui/StepPlot.h"
#include "tuning/gui/TuningWorkbench.h"

#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

struct ProgramWindowsRig {
    MainWindowRig rig {QStringLiteral("/dev/fake1")};
    FakeFileDialogs fileDialogs;
    TuningValues tuningValues;
    StepHistory stepHistory;
    AnsweringQuestions questions;
    std::optional<double> samplePeriodMs; // the time axis in milliseconds too, as for the simulated drive

    // Builds and shows the main window and opens the port; Com Config stays open.
    void start(QSize mainSize = QSize(1024, 768))
    {
        rig.build();
        MainWindowRig &r = rig;
        r.main->setDriveWindowFactory(AppState::Parameters, [this, &r](QWidget *parent) {
            return new ParameterWindow(*r.link, r.appState, r.messages, fileDialogs, parent);
        });
        r.main->setDriveWindowFactory(AppState::CurrentLoop, [this, &r](QWidget *parent) {
            auto *window = new CurrentLoopWindow(*r.link, r.appState, r.status, r.messages, tuningValues, parent);
            window->setFileDialogs(&fileDialogs);
            window->plot()->setSamplePeriodMs(samplePeriodMs);
            TuningWorkbench::attach(*window, {stepHistory, tuningValues, r.messages, questions, fileDialogs});
            return window;
        });
        r.main->setDriveWindowFactory(AppState::ErrorTrace, [&r](QWidget *parent) {
            return new ErrorTraceWindow(*r.link, r.appState, parent);
        });
        r.main->setDriveWindowFactory(AppState::SystemConfig, [&r](QWidget *parent) {
            return new SystemConfigWindow(*r.link, r.appState, r.status, r.messages, parent);
        });
        r.main->resize(mainSize);
        // The user's window is the active one.
        r.main->show();
        r.main->activateWindow();
        if (!QTest::qWaitForWindowActive(r.main.get()))
            qWarning("the main window did not become active");
        rig.showAndOpenPort();
    }

    // Exchanges still running end first (they write to the port the main
    // window owns); then frames still open go: the main window reacts to a
    // frame's end, which must not come while it is being destroyed.
    void stop()
    {
        run(5000);
        if (rig.main)
            qDeleteAll(rig.main->clientArea()->subWindowList());
        rig.main.reset();
        rig.clock.advance(2000);
        rig.reset();
    }

    // Lets virtual time and the event queue run.
    void run(int ms)
    {
        for (int i = 0; i < ms; ++i) {
            rig.clock.advance(1);
            if (i % 50 == 0)
                settle();
        }
        settle();
    }

    static void settle()
    {
        for (int round = 0; round < 4; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Triggers a toolbar button (1-7) and returns the window it shows, loaded.
    template <typename Window = QWidget>
    Window *open(int button, const QString &name)
    {
        rig.command(QStringLiteral("Button(%1)").arg(button))->trigger();
        run(3000);
        return rig.main->findChild<Window *>(name);
    }

    // Closes the window by its frame's close and lets it go.
    void close(QWidget *content)
    {
        if (auto *frame = qobject_cast<QMdiSubWindow *>(content->parentWidget()))
            frame->close();
        run(3000);
    }
};
