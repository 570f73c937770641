/*
 * Checks parseCommandLine on tunevo-cli argument lists. Each row states the action chosen (run,
 * help, version or refuse) and the command it names. For a refusal it also states the exit status
 * and a fragment the error text must contain. The later tests check the values pulled out for the
 * port, registers, paths and the step and tune options, including which options stay unset by
 * default.
 */
#include "cli/CommandLine.h"

#include <QTest>

// Registers the enum with Qt's meta-type system so it can serve as a QTest data column.
Q_DECLARE_METATYPE(CliRequest::Action)

namespace {
const auto Run = CliRequest::Action::Run;
const auto Help = CliRequest::Action::Help;
const auto Version = CliRequest::Action::Version;
const auto Refuse = CliRequest::Action::Refuse;
} // namespace

// tunevo-cli's command line as scripts write it: what runs, and the exit
// status of what is refused (2 usage, 6 out of range).
class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void actionsAndExitCodes_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CliRequest::Action>("action");
        QTest::addColumn<int>("exitCode");      // of a refusal
        QTest::addColumn<QString>("command");   // run or asked about (not checked on a refusal)
        QTest::addColumn<QString>("errorHas");

        const QString sim = QStringLiteral("--simulate");
        // An empty list is a usage error (2), not a request for help.
        QTest::newRow("nothing") << QStringList{} << Refuse << 2 << "" << "no command";
        QTest::newRow("program help") << QStringList{"--help"} << Help << 0 << "" << "";
        QTest::newRow("short help") << QStringList{"-h"} << Help << 0 << "" << "";
        // Help for a command names that command, whether --help follows it or the help word comes
        // before it.
        QTest::newRow("command help") << QStringList{"write", "--help"} << Help << 0 << "write" << "";
        QTest::newRow("help word") << QStringList{"help", "read"} << Help << 0 << "read" << "";
        // set would need a drive to run, yet with --help it is accepted without one.
        QTest::newRow("help needs no drive") << QStringList{"set", "--help"} << Help << 0 << "set" << "";
        QTest::newRow("version") << QStringList{"--version"} << Version << 0 << "" << "";
        QTest::newRow("probe") << QStringList{sim, "probe"} << Run << 0 << "probe" << "";
        // Global options such as --port may also follow the command.
        QTest::newRow("global option after the command") << QStringList{"probe", "--port", "/dev/ttyUSB0"} << Run << 0 << "probe" << "";
        QTest::newRow("read with file and json") << QStringList{"--port=/dev/ttyS0", "read", "-o", "a.ktp", "--json"} << Run << 0 << "read" << "";
        QTest::newRow("read to standard output") << QStringList{sim, "read", "-o", "-"} << Run << 0 << "read" << "";
        // -o - and --json each print to standard output, so together they are refused, although
        // each alone runs.
        QTest::newRow("json and -o - on standard output") << QStringList{sim, "read", "-o", "-", "--json"} << Refuse << 2 << "read" << "both print to standard output";
        QTest::newRow("write all options") << QStringList{sim, "write", "a.ktp", "--eeprom", "--verify"} << Run << 0 << "write" << "";
        QTest::newRow("write only differences") << QStringList{sim, "write", "a.ktp", "--only-differences", "--eeprom"} << Run << 0 << "write" << "";
        QTest::newRow("diff json") << QStringList{sim, "diff", "a.ktp", "--json"} << Run << 0 << "diff" << "";
        // -- ends the options, so -odd.ktp is taken as a file name.
        QTest::newRow("file name after --") << QStringList{sim, "write", "--", "-odd.ktp"} << Run << 0 << "write" << "";
        QTest::newRow("step") << QStringList{sim, "step", "--current", "1.5", "--ki", "0"} << Run << 0 << "step" << "";
        QTest::newRow("errors clear json") << QStringList{sim, "errors", "--clear", "--json"} << Run << 0 << "errors" << "";

        QTest::newRow("unknown command") << QStringList{sim, "frobnicate"} << Refuse << 2 << "" << "frobnicate";
        QTest::newRow("unknown option") << QStringList{sim, "--bogus", "probe"} << Refuse << 2 << "" << "--bogus";
        // A drive command is refused without a drive choice and with more than one.
        QTest::newRow("no drive chosen") << QStringList{"probe"} << Refuse << 2 << "probe" << "--port DEVICE";
        QTest::newRow("two drives chosen") << QStringList{sim, "--port", "/dev/ttyS0", "probe"} << Refuse << 2 << "probe" << "one of";
        // COM numbers 0 and 13 and plain text all give a usage error (2) naming 1 to 12, not the
        // out-of-range status 6.
        QTest::newRow("com 0") << QStringList{"--com", "0", "probe"} << Refuse << 2 << "probe" << "1 to 12";
        QTest::newRow("com 13") << QStringList{"--com", "13", "probe"} << Refuse << 2 << "probe" << "1 to 12";
        QTest::newRow("com not a number") << QStringList{"--com", "one", "probe"} << Refuse << 2 << "probe" << "1 to 12";
        // Options belong to commands: --eeprom is refused on read.
        QTest::newRow("option of another command") << QStringList{sim, "read", "--eeprom"} << Refuse << 2 << "read" << "--eeprom is not an option of read";
        QTest::newRow("value missing") << QStringList{sim, "probe", "--trace"} << Refuse << 2 << "probe" << "--trace needs a value";
        // An empty value after '=' counts as missing.
        QTest::newRow("empty value") << QStringList{sim, "--trace=", "probe"} << Refuse << 2 << "probe" << "--trace needs a value";
        QTest::newRow("switch with a value") << QStringList{"--simulate=yes", "probe"} << Refuse << 2 << "probe" << "takes no value";
        // Repeating an option is refused rather than letting the later one win.
        QTest::newRow("option twice") << QStringList{sim, "read", "--json", "--json"} << Refuse << 2 << "read" << "more than once";
        QTest::newRow("write without file") << QStringList{sim, "write"} << Refuse << 2 << "write" << "parameter file";
        QTest::newRow("diff without file") << QStringList{sim, "diff"} << Refuse << 2 << "diff" << "parameter file";
        QTest::newRow("diff writes nothing") << QStringList{sim, "diff", "a.ktp", "--only-differences"} << Refuse << 2 << "diff" << "--only-differences is not an option of diff";
        QTest::newRow("extra argument") << QStringList{sim, "write", "a.ktp", "b.ktp"} << Refuse << 2 << "write" << "b.ktp";
        QTest::newRow("probe with argument") << QStringList{sim, "probe", "now"} << Refuse << 2 << "probe" << "now";

        // get reads only 1, 10 or 200 registers, so a count of 7 is a usage error.
        QTest::newRow("get count the drive cannot read") << QStringList{sim, "get", "16,7"} << Refuse << 2 << "get" << "1, 10 or 200";
        QTest::newRow("get not a register") << QStringList{sim, "get", "PeakCurrent"} << Refuse << 2 << "get" << "PeakCurrent";
        // Out of range exits with 6: ten registers from 65535 would end at 65535 + 9 = 65544, and
        // the error names that end.
        QTest::newRow("get beyond 65535") << QStringList{sim, "get", "65535,10"} << Refuse << 6 << "get" << "65544";
        QTest::newRow("set value 65536") << QStringList{sim, "set", "0", "65536"} << Refuse << 6 << "set" << "65536";
        QTest::newRow("set value -1") << QStringList{sim, "set", "0", "-1"} << Refuse << 6 << "set" << "-1";
        QTest::newRow("set register 70000") << QStringList{sim, "set", "70000", "1"} << Refuse << 6 << "set" << "70000";
        // A fraction or a number too large to parse is not a valid number, so it is a usage error
        // (2); a whole number outside 0 to 65535 is out of range (6).
        QTest::newRow("set fraction") << QStringList{sim, "set", "0", "1.5"} << Refuse << 2 << "set" << "1.5";
        QTest::newRow("set huge") << QStringList{sim, "set", "0", "99999999999999999999"} << Refuse << 2 << "set" << "99999999999999999999";
        QTest::newRow("set missing value") << QStringList{sim, "set", "0"} << Refuse << 2 << "set" << "VALUE";

        QTest::newRow("step without current") << QStringList{sim, "step"} << Refuse << 2 << "step" << "--current";
        // 6 A is beyond the 0 to 5 A step current; kp must be at least 1, while ki may be 0.
        QTest::newRow("step current 6 A") << QStringList{sim, "step", "--current", "6"} << Refuse << 6 << "step" << "0 to 5 A";
        QTest::newRow("step kp 0") << QStringList{sim, "step", "--kp", "0", "--current", "1"} << Refuse << 6 << "step" << "1 to 65535";
        QTest::newRow("step ki 70000") << QStringList{sim, "step", "--ki", "70000", "--current", "1"} << Refuse << 6 << "step" << "0 to 65535";
        QTest::newRow("step kp text") << QStringList{sim, "step", "--kp", "fast", "--current", "1"} << Refuse << 2 << "step" << "fast";

        QTest::newRow("tune") << QStringList{sim, "tune"} << Run << 0 << "tune" << "";
        // Overshoot must be above 0 and at most 100 %, so 0 is out of range.
        QTest::newRow("tune overshoot 0") << QStringList{sim, "tune", "--overshoot", "0"} << Refuse << 6 << "tune" << "above 0 to 100 %";
        QTest::newRow("tune overshoot text") << QStringList{sim, "tune", "--overshoot", "low"} << Refuse << 2 << "tune" << "low";
        QTest::newRow("tune current 0") << QStringList{sim, "tune", "--current", "0"} << Refuse << 6 << "tune" << "outside 0.1 to 5 A";
        // One count of 1/1024 A is more than 1 % of 0.05 A: no meaningful end error.
        QTest::newRow("tune current 0.05") << QStringList{sim, "tune", "--current", "0.05"} << Refuse << 6 << "tune" << "--current 0.05 is outside 0.1 to 5 A";
        // --max-tests 0 is out of range (6), while 2.5 is not a whole number and so is a usage
        // error (2).
        QTest::newRow("tune no tests") << QStringList{sim, "tune", "--max-tests", "0"} << Refuse << 6 << "tune" << "1 to 100";
        QTest::newRow("tune tests not whole") << QStringList{sim, "tune", "--max-tests", "2.5"} << Refuse << 2 << "tune" << "whole number";
        QTest::newRow("keep is tune's") << QStringList{sim, "step", "--current", "1", "--keep"} << Refuse << 2 << "step" << "--keep is not an option of step";
        // --motor is only taken with --simulate and needs both resistance and inductance; a
        // resistance outside 0.05 to 60 ohm is a usage error (2) here, not 6.
        QTest::newRow("motor of a real drive") << QStringList{"--port", "/dev/ttyS0", "--motor", "1,1", "probe"} << Refuse << 2 << "probe" << "with --simulate";
        QTest::newRow("motor without inductance") << QStringList{sim, "--motor", "1", "probe"} << Refuse << 2 << "probe" << "R_OHM,L_MH";
        QTest::newRow("motor beyond the register") << QStringList{sim, "--motor", "100,1", "probe"} << Refuse << 2 << "probe" << "outside 0.05 to 60 ohm";
    }
    void actionsAndExitCodes()
    {
        QFETCH(QStringList, arguments);
        QFETCH(CliRequest::Action, action);
        QFETCH(int, exitCode);
        QFETCH(QString, command);
        QFETCH(QString, errorHas);

        const CliRequest request = parseCommandLine(arguments);
        QCOMPARE(request.action, action);
        // The command is compared only when the request is not refused; a request without a
        // command compares as an empty name.
        if (action != Refuse)
            QCOMPARE(request.command ? commandName(*request.command) : QString(), command);
        if (action == Refuse) {
            // The refusal converts to the exit status the row expects.
            QCOMPARE(int(request.refusal), exitCode);
            // The error must contain the row's fragment, and on failure the whole message is
            // printed.
            QVERIFY2(request.error.contains(errorHas), qPrintable(request.error));
        }
    }

    void whereTheDriveIs()
    {
        // --port after the command selects a device path.
        const CliRequest device = parseCommandLine({"read", "--port", "/dev/ttyUSB1"});
        QCOMPARE(device.port.kind, PortChoice::Kind::Device);
        QCOMPARE(device.port.device, QStringLiteral("/dev/ttyUSB1"));

        // --com=4 selects a COM number rather than a device.
        const CliRequest com = parseCommandLine({"--com=4", "probe"});
        QCOMPARE(com.port.kind, PortChoice::Kind::ComNumber);
        QCOMPARE(com.port.comNumber, 4);

        // --trace keeps its path next to the simulated port.
        const CliRequest simulated = parseCommandLine({"--simulate", "--trace", "run.trace", "probe"});
        QCOMPARE(simulated.port.kind, PortChoice::Kind::Simulated);
        QCOMPARE(simulated.tracePath, QStringLiteral("run.trace"));
    }

    void registersAndValues()
    {
        // REG,COUNT splits into register and count; a 0x prefix reads hexadecimal (0x1F = 31), and
        // a bare register reads one.
        const CliRequest history = parseCommandLine({"--simulate", "get", "16,10"});
        QCOMPARE(history.reg, 16);
        QCOMPARE(history.count, 10);

        const CliRequest hex = parseCommandLine({"--simulate", "get", "0x1F"});
        QCOMPARE(hex.reg, 31);
        QCOMPARE(hex.count, 1);

        const CliRequest capture = parseCommandLine({"--simulate", "get", "5,200"});
        QCOMPARE(capture.action, Run);
        QCOMPARE(capture.count, 200);

        // 0xFFFF gives 65535, the top of set's value range.
        const CliRequest top = parseCommandLine({"--simulate", "set", "255", "0xFFFF"});
        QCOMPARE(top.reg, 255);
        QCOMPARE(top.value, quint16(65535));

        // --verify alone leaves --eeprom and --only-differences off.
        const CliRequest write = parseCommandLine({"--simulate", "write", "bench.ktp", "--verify"});
        QCOMPARE(write.inputPath, QStringLiteral("bench.ktp"));
        QVERIFY(write.verify);
        QVERIFY(!write.eeprom);
        QVERIFY(!write.onlyDifferences);
        QVERIFY(parseCommandLine({"--simulate", "write", "bench.ktp", "--only-differences"}).onlyDifferences);

        const CliRequest diff = parseCommandLine({"--simulate", "diff", "bench.ktp"});
        QCOMPARE(diff.inputPath, QStringLiteral("bench.ktp"));
        QVERIFY(!diff.json);

        // A gain that is not given stays an empty optional, unlike --ki 0.
        const CliRequest step = parseCommandLine({"--simulate", "step", "--current", "1.5", "--kp", "2000", "--csv", "s.csv"});
        QCOMPARE(step.current, std::optional<float>(1.5f));
        QCOMPARE(step.kp, std::optional<float>(2000.0f));
        QVERIFY(!step.ki);
        QCOMPARE(step.csvPath, QStringLiteral("s.csv"));

        // --motor 0.5,1 is resistance in ohms and inductance in millihenries, so 1 mH becomes
        // 0.001 H.
        const CliRequest tune = parseCommandLine({"--simulate", "--motor", "0.5,1", "tune", "--overshoot", "2.5", "--current",
                                                  "0.5", "--max-tests", "12", "--keep"});
        QCOMPARE(tune.action, Run);
        QCOMPARE(tune.overshoot, std::optional<float>(2.5f));
        QCOMPARE(tune.current, std::optional<float>(0.5f));
        QCOMPARE(tune.maxTests, 12);
        QVERIFY(tune.keep);
        QVERIFY(tune.port.motor);
        QCOMPARE(tune.port.motor->resistanceOhm, 0.5);
        QCOMPARE(tune.port.motor->inductanceH, 0.001);
        // Without options, tune has no overshoot or current of its own, does not keep, and allows
        // 20 tests.
        const CliRequest defaults = parseCommandLine({"--simulate", "tune"});
        QVERIFY(!defaults.overshoot && !defaults.current && !defaults.keep);
        QCOMPARE(defaults.maxTests, 20);
    }
};

QTEST_GUILESS_MAIN(CommandLineTest)
#include "test_command_line.moc"
