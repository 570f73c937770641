#include "app/QtOptions.h"
#include "errortrace/gui/ErrorTraceWindow.h"
#include "link/DriveLink.h"
#include "link/PortMap.h"
#include "link/QtSerialPort.h"
#include "link/StatusText.h"
#include "params/RamChanges.h"
#include "link/SteadyClock.h"
#include "link/TraceFile.h"
#include "params/gui/ParameterWindow.h"
#include "shell/AppState.h"
#include "shell/MainWindow.h"
#include "shell/MessageBoxes.h"
#include "shell/QtFileDialogs.h"
#include "shell/ToolbarPictures.h"
#include "tuning/TuningValues.h"
#include "tuning/gui/CurrentLoopWindow.h"
#include "sysconfig/gui/SystemConfigWindow.h"

#include "SimulatedDrive.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("Tunes and configures the TK730 digital stepper drive."));
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Displays this help."));
    const QCommandLineOption versionOption({QStringLiteral("v"), QStringLiteral("version")},
                                           QStringLiteral("Displays version information."));
    const QCommandLineOption comOption(QStringLiteral("com"),
                                       QStringLiteral("Maps COM<N> (1-12) to a serial device; may be repeated."),
                                       QStringLiteral("N=DEVICE"));
    const QCommandLineOption simulateOption(QStringLiteral("simulate"),
                                            QStringLiteral("Maps COM1 to a simulated drive built into the program."));
    const QCommandLineOption traceOption(
        QStringLiteral("trace"),
        QStringLiteral("Writes every request and reply to FILE in hex, with a millisecond time and the outcome of "
                       "each attempt. FILE is created new; an existing file is refused, never overwritten."),
        QStringLiteral("FILE"));
    options.addOption(helpOption);
    options.addOption(versionOption);
    options.addOption(comOption);
    options.addOption(simulateOption);
    options.addOption(traceOption);

    // Options are read before the windowing system is touched, so --help and
    // --version work without a display. Qt's own options (-platform, -style,
    // ...) stay in argv for QApplication.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const SplitArguments split = splitQtOptions(arguments);
    if (!options.parse(split.own)) {
        std::fprintf(stderr, "tunevo: %s\n", qUtf8Printable(options.errorText()));
        return 2;
    }
    if (options.isSet(helpOption)) {
        QString help = options.helpText();
        help.replace(QStringLiteral("<executable_name>"), QStringLiteral("tunevo"));
        help += QStringLiteral("\nQt's standard options (-platform, -style, -stylesheet, -reverse, ...) are accepted too.\n");
        std::fputs(qUtf8Printable(help), stdout);
        return 0;
    }
    if (options.isSet(versionOption)) {
        std::printf("Tunevo %s\n", TUNEVO_VERSION);
        return 0;
    }

    PortMap ports = PortMap::fromSystem();
    for (const QString &mapping : options.values(comOption)) {
        QString error;
        if (!ports.applyOption(mapping, &error)) {
            std::fprintf(stderr, "tunevo: --com: %s\n", qUtf8Printable(error));
            return 2;
        }
    }

    const QString platform = split.platform.isEmpty() ? qEnvironmentVariable("QT_QPA_PLATFORM") : split.platform;
    if (platformNeedsDisplay(platform) && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fputs("tunevo: there is no display to show the windows on.\n"
                   "Start it on a virtual display instead: xvfb-run -a tunevo --simulate\n",
                   stderr);
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tunevo"));
    QApplication::setApplicationVersion(QStringLiteral(TUNEVO_VERSION));
    QApplication::setWindowIcon(ToolbarPictures::forButton(3));

    SimulatedDrive *simulatedDrive = nullptr;
    if (options.isSet(simulateOption)) {
        simulatedDrive = new SimulatedDrive(&app);
        if (!simulatedDrive->start()) {
            std::fprintf(stderr, "tunevo: cannot start the simulated drive: %s\n",
                         qUtf8Printable(simulatedDrive->errorText()));
            return 1;
        }
        ports.setDevice(1, simulatedDrive->portPath());
        // A short fault history, so the error trace has something to show and clear.
        simulatedDrive->model().seedFaultHistory({0x0001, 0x0018, 0x0008});
    }

    SteadyClock clock;
    std::unique_ptr<TraceFile> trace;
    if (options.isSet(traceOption)) {
        QString error;
        trace = TraceFile::create(options.value(traceOption), clock, &error);
        if (!trace) {
            std::fprintf(stderr, "tunevo: --trace: %s\n", qUtf8Printable(error));
            return 2;
        }
    }
    StatusText status;
    AppState appState;
    RamChanges ramChanges; // parameters written to RAM and not yet stored in EEPROM
    TuningValues tuningValues; // kept while the tuning window is closed and opened again
    MessageBoxes messages;
    QtFileDialogs fileDialogs;
    auto *port = new QtSerialPort; // the main window becomes its parent
    DriveLink link(*port, clock, messages, status);
    link.setTrace(trace.get());
    if (trace) {
        QObject::connect(port, &SerialPort::openChanged, port, [&trace, port](bool open) {
            trace->note(QStringLiteral("%1 %2").arg(port->device(), open ? QStringLiteral("open at 38400 8N2")
                                                                         : QStringLiteral("closed")));
        });
    }

    MainWindow mainWindow(link, appState, status, messages, ports);
    messages.setParentWindow(&mainWindow);
    // Drive windows register here as they join the program; until then
    // placeholders stand in for them.
    mainWindow.setDriveWindowFactory(AppState::Parameters, [&](QWidget *parent) {
        return new ParameterWindow(link, appState, messages, fileDialogs, parent);
    });
    mainWindow.setDriveWindowFactory(AppState::CurrentLoop, [&](QWidget *parent) {
        auto *window = new CurrentLoopWindow(link, appState, status, messages, tuningValues, parent);
        window->setFileDialogs(&fileDialogs);
        return window;
    });

    mainWindow.setDriveWindowFactory(AppState::ErrorTrace, [&](QWidget *parent) {
        return new ErrorTraceWindow(link, appState, parent);
    });

    mainWindow.setDriveWindowFactory(AppState::SystemConfig, [&](QWidget *parent) {
        return new SystemConfigWindow(link, appState, status, messages, parent);
    });

    link.setWriteObserver([&ramChanges](quint16 reg, quint16 value) { ramChanges.written(reg, value); });
    mainWindow.followRamChanges(ramChanges);

    mainWindow.showAtStart();
    return app.exec();
}
