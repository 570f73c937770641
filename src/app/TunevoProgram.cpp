#include "app/TunevoProgram.h"

#include "errortrace/gui/ErrorTraceWindow.h"
#include "link/DriveLink.h"
#include "link/QtSerialPort.h"
#include "link/StatusText.h"
#include "link/SteadyClock.h"
#include "link/TraceFile.h"
#include "params/RamChanges.h"
#include "params/gui/ParameterWindow.h"
#include "shell/AppState.h"
#include "shell/MainWindow.h"
#include "shell/MessageBoxes.h"
#include "shell/QuestionBoxes.h"
#include "shell/QtFileDialogs.h"
#include "support/gui/SupportBundleCommands.h"
#include "sysconfig/gui/SystemConfigWindow.h"
#include "tuning/StepHistory.h"
#include "tuning/TuningValues.h"
#include "tuning/gui/CurrentLoopWindow.h"
#include "tuning/gui/StepPlot.h"
#include "tuning/gui/TuningWorkbench.h"

#include "SimulatedDrive.h"

// Declared in the order they depend on each other, so they are destroyed the
// other way round: the main window (and with it the serial port) first.
struct TunevoProgram::Parts {
    PortMap ports;
    std::unique_ptr<SimulatedDrive> simulatedDrive;
    // Made after the simulated drive: its replies, due at the same instant as
    // the end of a wait, then go out before the link looks for them.
    std::unique_ptr<SteadyClock> clock;
    std::unique_ptr<TraceFile> trace;
    StatusText status;
    AppState appState;
    RamChanges ramChanges;     // parameters written to RAM and not yet stored in EEPROM
    TuningValues tuningValues; // kept while the tuning window is closed and opened again
    StepHistory stepHistory;   // every step test of the run
    MessageBoxes messages;
    QuestionBoxes questions;
    QtFileDialogs fileDialogs;
    QtSerialPort *port = nullptr; // the main window becomes its parent
    std::unique_ptr<DriveLink> link;
    std::unique_ptr<MainWindow> mainWindow;
};

std::unique_ptr<TunevoProgram> TunevoProgram::create(ProgramSetup setup, QString *error, int *exitCode)
{
    auto parts = std::make_unique<Parts>();
    parts->ports = std::move(setup.ports);
    if (setup.simulate) {
        parts->simulatedDrive = std::make_unique<SimulatedDrive>();
        if (!parts->simulatedDrive->start()) {
            *error = QStringLiteral("cannot start the simulated drive: %1").arg(parts->simulatedDrive->errorText());
            *exitCode = 1;
            return nullptr;
        }
        parts->ports.setDevice(1, parts->simulatedDrive->portPath());
        // A short fault history, so the error trace has something to show and clear.
        parts->simulatedDrive->model().seedFaultHistory({0x0001, 0x0018, 0x0008});
        if (setup.motor)
            setup.motor->fit(parts->simulatedDrive->model());
    }
    parts->clock = std::make_unique<SteadyClock>();
    if (!setup.tracePath.isEmpty()) {
        QString reason;
        parts->trace = TraceFile::create(setup.tracePath, *parts->clock, &reason);
        if (!parts->trace) {
            *error = QStringLiteral("--trace: %1").arg(reason);
            *exitCode = 2;
            return nullptr;
        }
    }
    return std::unique_ptr<TunevoProgram>(new TunevoProgram(std::move(parts)));
}

TunevoProgram::TunevoProgram(std::unique_ptr<Parts> parts) : m_parts(std::move(parts))
{
    Parts &p = *m_parts;
    p.port = new QtSerialPort;
    p.link = std::make_unique<DriveLink>(*p.port, *p.clock, p.messages, p.status);
    p.link->setTrace(p.trace.get());
    if (p.trace) {
        QtSerialPort *port = p.port;
        TraceFile *trace = p.trace.get();
        QObject::connect(port, &SerialPort::openChanged, port, [trace, port](bool open) {
            trace->note(QStringLiteral("%1 %2").arg(port->device(), open ? QStringLiteral("open at 38400 8N2")
                                                                         : QStringLiteral("closed")));
        });
    }

    p.mainWindow = std::make_unique<MainWindow>(*p.link, p.appState, p.status, p.messages, p.ports);
    p.messages.setParentWindow(p.mainWindow.get());
    MainWindow &main = *p.mainWindow;
    main.setDriveWindowFactory(AppState::Parameters, [&p](QWidget *parent) {
        return new ParameterWindow(*p.link, p.appState, p.messages, p.fileDialogs, parent);
    });
    main.setDriveWindowFactory(AppState::CurrentLoop, [&p](QWidget *parent) {
        auto *window = new CurrentLoopWindow(*p.link, p.appState, p.status, p.messages, p.tuningValues, parent);
        window->setFileDialogs(&p.fileDialogs);
        // The time axis reads in milliseconds where the drive's sample period is known: the simulated drive's.
        if (p.simulatedDrive && p.port->device() == p.simulatedDrive->portPath())
            window->plot()->setSamplePeriodMs(p.simulatedDrive->model().currentLoop().sampleTimeS * 1000.0);
        TuningWorkbench::attach(*window, {p.stepHistory, p.tuningValues, p.messages, p.questions, p.fileDialogs});
        return window;
    });
    main.setDriveWindowFactory(AppState::ErrorTrace, [&p](QWidget *parent) {
        return new ErrorTraceWindow(*p.link, p.appState, parent);
    });
    main.setDriveWindowFactory(AppState::SystemConfig, [&p](QWidget *parent) {
        return new SystemConfigWindow(*p.link, p.appState, p.status, p.messages, parent);
    });

    RamChanges &ramChanges = p.ramChanges;
    ramChanges.attach(*p.link);
    main.followRamChanges(ramChanges);

    SupportBundleSources bundleSources;
    bundleSources.programVersion = QStringLiteral(TUNEVO_VERSION);
    bundleSources.captures = &p.stepHistory;
    new SupportBundleCommands(main, *p.link, p.messages, p.fileDialogs, bundleSources); // owned by the main window
}

TunevoProgram::~TunevoProgram() = default;

MainWindow &TunevoProgram::mainWindow() { return *m_parts->mainWindow; }
DriveLink &TunevoProgram::link() { return *m_parts->link; }
QtSerialPort &TunevoProgram::port() { return *m_parts->port; }
SimulatedDrive *TunevoProgram::simulatedDrive() const { return m_parts->simulatedDrive.get(); }
const PortMap &TunevoProgram::ports() const { return m_parts->ports; }
const StepRunLog &TunevoProgram::stepRuns() const { return m_parts->stepHistory; }
