// tunevo-sim: a simulated TK730 drive on a pseudo-terminal, for trying the
// tool or any Modbus RTU master without hardware.

#include "CurrentLoopModel.h"
#include "FaultHistoryOption.h"
#include "MotorWinding.h"
#include "SimulatedDrive.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Self-pipe: the signal handler writes to end 1 and the event loop watches end 0.
int signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    // The byte's value is never read; only its arrival matters.
    const char byte = 1;
    // The handler only calls write, which may be used inside a signal handler; its result is
    // discarded.
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// SIGINT and SIGTERM end the event loop, so the drive is stopped and its link
// removed on the normal path out of main().
bool quitOnTerminationSignals(QCoreApplication &app)
{
    // A connected Unix socket pair serves as the pipe.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return false;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        // Disabled at once: the byte is never read, so the notifier would otherwise keep firing on
        // the waiting data.
        notifier->setEnabled(false);
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls the signal interrupted instead of failing them with EINTR.
    action.sa_flags = SA_RESTART;
    // Fails if either handler cannot be installed.
    return ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0;
}

bool positiveOption(const QCommandLineParser &parser, const QCommandLineOption &option, int &value)
{
    // An option not given keeps the caller's default and counts as valid.
    if (!parser.isSet(option))
        return true;
    bool ok = false;
    value = parser.value(option).toInt(&ok);
    // value is overwritten even on failure; "--delay 0" and "--delay x" both return false, the
    // second with value 0.
    return ok && value > 0;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tunevo-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Serves a simulated TK730 drive (Modbus RTU, address 1, 38400 bit/s 8N2) on a pseudo-terminal\n"
        "and prints the path a client opens. Runs until interrupted (Ctrl+C) or terminated."));
    parser.addHelpOption();
    const QCommandLineOption linkOption(QStringLiteral("link"),
        QStringLiteral("Create a symbolic link PATH to the pseudo-terminal (an old link there is replaced)."),
        QStringLiteral("PATH"));
    const QCommandLineOption dropOption(QStringLiteral("drop-every"),
        QStringLiteral("Leave every N-th request unanswered."), QStringLiteral("N"));
    const QCommandLineOption damageOption(QStringLiteral("damage-every"),
        QStringLiteral("Damage one byte of every N-th reply, so its checksum fails."), QStringLiteral("N"));
    const QCommandLineOption delayOption(QStringLiteral("delay"),
        QStringLiteral("Answer every request MS milliseconds late."), QStringLiteral("MS"));
    const QCommandLineOption faultsOption(QStringLiteral("faults"),
        QStringLiteral("Start with this fault history in registers 16-25: up to ten 16-bit records, the most "
                       "recent first, hex or decimal, e.g. 0x0001,0x0018 (the rest are 0)."),
        QStringLiteral("LIST"));
    const QCommandLineOption motorOption(QStringLiteral("motor"),
        QStringLiteral("The motor winding the current loop drives: resistance in ohms and inductance in mH, "
                       "e.g. 0.5,1 (default 2,2). Sets the drive's resistance parameter to match."),
        QStringLiteral("R_OHM,L_MH"));
    const QCommandLineOption loopScaleOption(QStringLiteral("loop-scale"),
        QStringLiteral("The current loop's gain scaling: volts per register unit of Kp and Ki times X, "
                       "0.05 to 20 (default 1)."),
        QStringLiteral("X"));
    const QCommandLineOption loopDelayOption(QStringLiteral("loop-delay"),
        QStringLiteral("The current loop acts on the current measured N samples earlier, 1 to 3 (default 1)."),
        QStringLiteral("N"));
    const QCommandLineOption noiseSeedOption(QStringLiteral("noise-seed"),
        QStringLiteral("Every capture has fresh measurement noise; the series starts at this seed, so a run can "
                       "be repeated."),
        QStringLiteral("N"));
    parser.addOptions({linkOption, dropOption, damageOption, delayOption, faultsOption, motorOption, loopScaleOption,
                       loopDelayOption, noiseSeedOption});
    // Handles --help and unknown options itself by exiting the process.
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    int dropEvery = 0;
    int damageEvery = 0;
    int delayMs = 0;
    if (!positiveOption(parser, dropOption, dropEvery) || !positiveOption(parser, damageOption, damageEvery)
        || !positiveOption(parser, delayOption, delayMs)) {
        err << "tunevo-sim: --drop-every, --damage-every and --delay take a whole number above 0.\n";
        return 2;
    }
    // Counts the options given: --drop-every 3 --delay 5 sums to 2 and is refused, since the
    // injector gets a single persistent fault.
    if (int(dropEvery > 0) + int(damageEvery > 0) + int(delayMs > 0) > 1) {
        err << "tunevo-sim: choose one of --drop-every, --damage-every and --delay.\n";
        return 2;
    }

    QList<quint16> faultHistory;
    if (parser.isSet(faultsOption)) {
        QString reason;
        const auto records = parseFaultHistory(parser.value(faultsOption), &reason);
        if (!records) {
            err << "tunevo-sim: --faults: " << reason << ".\n";
            return 2;
        }
        faultHistory = *records;
    }

    std::optional<MotorWinding> motor;
    if (parser.isSet(motorOption)) {
        QString reason;
        motor = MotorWinding::parse(parser.value(motorOption), &reason);
        if (!motor) {
            err << "tunevo-sim: --motor: " << reason << ".\n";
            return 2;
        }
    }

    double loopScale = 1.0;
    if (parser.isSet(loopScaleOption)) {
        bool ok = false;
        loopScale = parser.value(loopScaleOption).toDouble(&ok);
        // The range test is negated instead of inverted so that NaN, which fails every comparison,
        // is rejected too.
        if (!ok || !(loopScale >= CurrentLoopModel::leastLoopScale && loopScale <= CurrentLoopModel::mostLoopScale)) {
            err << "tunevo-sim: --loop-scale takes a number from 0.05 to 20.\n";
            return 2;
        }
    }
    int loopDelay = 1;
    if (parser.isSet(loopDelayOption)) {
        bool ok = false;
        loopDelay = parser.value(loopDelayOption).toInt(&ok);
        // The message names 1 to 3; the upper bound comes from CurrentLoopModel::mostLoopDelay.
        if (!ok || loopDelay < 1 || loopDelay > CurrentLoopModel::mostLoopDelay) {
            err << "tunevo-sim: --loop-delay takes 1, 2 or 3.\n";
            return 2;
        }
    }
    std::optional<quint32> noiseSeed;
    if (parser.isSet(noiseSeedOption)) {
        bool ok = false;
        // Any 32-bit value, 0 included, is a seed; the optional tells a given seed from none.
        noiseSeed = parser.value(noiseSeedOption).toUInt(&ok);
        if (!ok) {
            err << "tunevo-sim: --noise-seed takes a whole number from 0 to 4294967295.\n";
            return 2;
        }
    }

    // Installed before the drive exists; a signal before app.exec leaves its byte waiting, and the
    // loop quits as soon as it starts.
    if (!quitOnTerminationSignals(app)) {
        err << "tunevo-sim: cannot handle termination signals.\n";
        return 1;
    }
    SimulatedDrive drive;
    // Without --faults this passes an empty list.
    drive.model().seedFaultHistory(faultHistory);
    if (motor)
        motor->fit(drive.model());
    drive.model().currentLoop().loopScale = loopScale;
    drive.model().currentLoop().loopDelaySamples = loopDelay;
    if (noiseSeed)
        drive.model().currentLoop().setNoiseSeed(*noiseSeed);
    // The earlier check lets at most one of these be set, so the chain never has to pick between
    // them.
    if (dropEvery > 0)
        drive.slave().faults().setPersistent(Fault::drop(), dropEvery);
    else if (damageEvery > 0)
        drive.slave().faults().setPersistent(Fault::damage(), damageEvery);
    else if (delayMs > 0)
        drive.slave().faults().setPersistent(Fault::delay(delayMs));

    // Without --link the value is empty, and the drive serves the bare /dev/pts path.
    if (!drive.start(parser.value(linkOption))) {
        err << "tunevo-sim: " << drive.errorText() << '\n';
        return 1;
    }
    // A vanished port ends the event loop the same way a termination signal does.
    QObject::connect(&drive, &SimulatedDrive::vanished, &app, &QCoreApplication::quit);
    // The path is the only line on stdout, and endl flushes it at once, so a script can read it
    // while the drive runs.
    out << drive.portPath() << Qt::endl;

    const int status = app.exec();
    // Stopping here closes the terminal on the normal path out, after the loop has returned.
    drive.stop();
    return status;
}
