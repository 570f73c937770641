/*
 * Reads and checks the whole command line before any window system is touched, then builds the
 * program and runs Qt's event loop. Usage mistakes end with exit 2 and a "tunevo:" message on
 * standard error: an unknown option, a refused --com mapping, --motor without --simulate, or a
 * malformed winding. --help and --version print their text and end with 0, and a missing display
 * ends with 1. Only after these checks are the QApplication and the ProgramSetup made. The setup
 * is handed to TunevoProgram::create, and its exit code is returned when it fails.
 */
#include "app/QtOptions.h"
#include "app/TunevoProgram.h"
#include "link/PortMap.h"
#include "shell/MainWindow.h"
#include "shell/ToolbarPictures.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("Tunes and configures the TK730 digital stepper drive."));
    // Help and version are plain options that main answers itself further down, not through
    // QCommandLineParser's own help and version handling, so the help text can be edited before it
    // is printed.
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Displays this help."));
    const QCommandLineOption versionOption({QStringLiteral("v"), QStringLiteral("version")},
                                           QStringLiteral("Displays version information."));
    // A value option that may be given several times; each occurrence is applied in the order
    // given.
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
    const QCommandLineOption motorOption(
        QStringLiteral("motor"),
        QStringLiteral("With --simulate: the winding the simulated drive's current loop drives, resistance in ohms "
                       "and inductance in mH (default 2,2)."),
        QStringLiteral("R_OHM,L_MH"));
    options.addOption(helpOption);
    options.addOption(versionOption);
    options.addOption(comOption);
    options.addOption(simulateOption);
    options.addOption(traceOption);
    options.addOption(motorOption);

    // Options are read before the windowing system is touched, so --help and
    // --version work without a display. Qt's own options (-platform, -style,
    // ...) stay in argv for QApplication.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Only the program's own arguments reach the parser. A platform named on the command line
    // comes back separately and is used for the display check.
    const SplitArguments split = splitQtOptions(arguments);
    // An unknown option, or a value option without its value, fails here with exit 2, before any
    // serial device is looked at.
    if (!options.parse(split.own)) {
        std::fprintf(stderr, "tunevo: %s\n", qUtf8Printable(options.errorText()));
        return 2;
    }
    if (options.isSet(helpOption)) {
        QString help = options.helpText();
        // No QCoreApplication exists yet, so the parser cannot know the executable's name and
        // writes a placeholder in the usage line; it is replaced with the program's name.
        help.replace(QStringLiteral("<executable_name>"), QStringLiteral("tunevo"));
        help += QStringLiteral("\nQt's standard options (-platform, -style, -stylesheet, -reverse, ...) are accepted too.\n");
        std::fputs(qUtf8Printable(help), stdout);
        return 0;
    }
    if (options.isSet(versionOption)) {
        std::printf("Tunevo %s\n", TUNEVO_VERSION);
        return 0;
    }

    // Mappings start from the serial devices the system reports, and every --com is applied on top
    // of them. The first mapping that is refused ends the program with exit 2 and the reason.
    PortMap ports = PortMap::fromSystem();
    for (const QString &mapping : options.values(comOption)) {
        QString error;
        if (!ports.applyOption(mapping, &error)) {
            std::fprintf(stderr, "tunevo: --com: %s\n", qUtf8Printable(error));
            return 2;
        }
    }

    std::optional<MotorWinding> motor;
    if (options.isSet(motorOption)) {
        QString error;
        // --motor without --simulate is refused before its value is parsed, so this message wins
        // over the one for a malformed winding.
        if (!options.isSet(simulateOption)) {
            std::fputs("tunevo: --motor chooses the simulated drive's motor: give it with --simulate\n", stderr);
            return 2;
        }
        // An empty optional means the value was refused, and the reason is left in error.
        motor = MotorWinding::parse(options.value(motorOption), &error);
        if (!motor) {
            std::fprintf(stderr, "tunevo: --motor: %s\n", qUtf8Printable(error));
            return 2;
        }
    }

    // A -platform given on the command line wins over QT_QPA_PLATFORM.
    const QString platform = split.platform.isEmpty() ? qEnvironmentVariable("QT_QPA_PLATFORM") : split.platform;
    // A platform that needs a display, with neither DISPLAY nor WAYLAND_DISPLAY set, stops here
    // with exit 1 and a hint, before QApplication is constructed.
    if (platformNeedsDisplay(platform) && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fputs("tunevo: there is no display to show the windows on.\n"
                   "Start it on a virtual display instead: xvfb-run -a tunevo --simulate\n",
                   stderr);
        return 1;
    }

    // QApplication gets the original argc and argv, with Qt's own options still in them.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tunevo"));
    QApplication::setApplicationVersion(QStringLiteral(TUNEVO_VERSION));
    QApplication::setWindowIcon(ToolbarPictures::forButton(3));

    // The ports are moved into the setup, and the setup is moved into create; main does not use
    // either of them afterwards.
    ProgramSetup setup;
    setup.ports = std::move(ports);
    setup.simulate = options.isSet(simulateOption);
    setup.motor = motor;
    setup.tracePath = options.value(traceOption);
    QString error;
    int exitCode = 0;
    // On failure create returns null and sets error and exitCode. exitCode starts at 0 before the
    // call.
    const auto program = TunevoProgram::create(std::move(setup), &error, &exitCode);
    if (!program) {
        std::fprintf(stderr, "tunevo: %s\n", qUtf8Printable(error));
        return exitCode;
    }
    // program is declared after app, so it is destroyed first when main returns, while the
    // QApplication still exists.
    program->mainWindow().showAtStart();
    return app.exec();
}
