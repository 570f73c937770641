/*
 * Turns the argument list into a CliRequest in two passes. The first pass sorts tokens into
 * options and positionals. Options are looked up in a fixed table that records each option's long
 * and short name, whether it takes a value, and which commands accept it. The second pass names
 * the command, answers help and version, checks each option against that command, counts the
 * positionals, picks one drive source and fills the command's own fields. Each rejection goes
 * through refuse, which keeps the request but marks it Refuse with an exit code and a message;
 * only a request that passes every check leaves with action Run.
 */
#include "cli/CommandLine.h"

#include "cli/TuneCommand.h"
#include "params/Numbers.h"

#include <QMap>
#include <QRegularExpression>

#include <array>

namespace {
// One row of optionTable: the long name, which is the key in the parsed map; a one-letter alias,
// or 0 for none; and whether the option reads a value from the next token or from the text after
// '='.
struct OptionInfo {
    const char *name;
    char shortName;
    bool takesValue;
    unsigned commands; // bit per command that takes the option; 0: a global option

    // A mask of 0 matches every command; otherwise the command's bit must be set. For example, the
    // mask of json holds Read, Errors, Diff, Tune and Probe, so "write --json" is refused.
    bool belongsTo(CliCommand command) const { return commands == 0 || (commands & bit(command)) != 0; }
    // The bit position is the enum's ordinal, so Probe is bit 0 and Bundle is bit 12; all 13
    // commands fit in an unsigned.
    static constexpr unsigned bit(CliCommand command) { return 1u << static_cast<unsigned>(command); }
};

constexpr unsigned only(CliCommand command)
{
    return OptionInfo::bit(command);
}

// The array length must equal the number of rows. The first seven rows have mask 0 and are
// accepted with any command. Only help and output have a short form (-h, -o).
const std::array<OptionInfo, 25> optionTable {{
    {"port", 0, true, 0},
    {"com", 0, true, 0},
    {"simulate", 0, false, 0},
    {"trace", 0, true, 0},
    {"motor", 0, true, 0},
    {"help", 'h', false, 0},
    {"version", 0, false, 0},
    {"output", 'o', true, only(CliCommand::Read)},
    {"json", 0, false, only(CliCommand::Read) | only(CliCommand::Errors) | only(CliCommand::Diff) | only(CliCommand::Tune)
                           | only(CliCommand::Probe)},
    {"eeprom", 0, false, only(CliCommand::Write)},
    {"verify", 0, false, only(CliCommand::Write)},
    {"only-differences", 0, false, only(CliCommand::Write)},
    {"clear", 0, false, only(CliCommand::Errors)},
    {"kp", 0, true, only(CliCommand::Step)},
    {"ki", 0, true, only(CliCommand::Step)},
    {"current", 0, true, only(CliCommand::Step) | only(CliCommand::Tune)},
    {"csv", 0, true, only(CliCommand::Step)},
    {"stats", 0, false, only(CliCommand::Probe)},
    {"reads", 0, true, only(CliCommand::Probe)},
    {"reset", 0, false, only(CliCommand::Probe)},
    {"overshoot", 0, true, only(CliCommand::Tune)},
    {"max-tests", 0, true, only(CliCommand::Tune)},
    {"keep", 0, false, only(CliCommand::Tune)},
    {"no-frames", 0, false, only(CliCommand::Bundle)},
    {"inspect", 0, false, only(CliCommand::Bundle)},
}};

// Upper bound for "probe --stats --reads N".
constexpr qint64 maxStatsReads = 100000;

// Linear search that returns null when nothing matches. A short lookup compares the single letter
// with shortName, and a long lookup compares the whole name. The later pass calls it again with
// the long names stored in the map, which always match because they came from this table.
const OptionInfo *findOption(const QString &name, bool isShort)
{
    for (const OptionInfo &option : optionTable) {
        if (isShort ? (option.shortName != 0 && name == QLatin1Char(option.shortName)) : name == QLatin1String(option.name))
            return &option;
    }
    return nullptr;
}

bool looksLikeNumber(const QString &token)
{
    // Only the start of the token is tested: "-5", "+3", "-.5" and even "-5x" count as numbers, so
    // negative registers or values reach the positionals instead of failing as unknown short
    // options.
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d|\\.\\d)"));
    return number.match(token).hasMatch();
}

// A whole number written in decimal or, with 0x, in hexadecimal.
std::optional<qint64> wholeNumber(const QString &text)
{
    // At most 12 decimal digits with an optional sign, so the value always fits in qint64 and
    // later range checks cannot see an overflow. Hexadecimal needs 0x and 1 to 8 digits and takes
    // no sign: "0x1F" gives 31.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?\\d{1,12}$"));
    static const QRegularExpression hex(QStringLiteral("^0[xX][0-9A-Fa-f]{1,8}$"));
    bool ok = false;
    qint64 value = 0;
    if (decimal.match(text).hasMatch())
        value = text.toLongLong(&ok, 10);
    else if (hex.match(text).hasMatch())
        value = text.mid(2).toLongLong(&ok, 16);
    // ok stays false when neither pattern matched, e.g. "1e3", "0x" or "".
    if (!ok)
        return std::nullopt;
    return value;
}

// Fields already parsed stay in the returned request; only action, refusal and error are set.
CliRequest refuse(CliRequest request, ExitCode code, const QString &error)
{
    request.action = CliRequest::Action::Refuse;
    request.refusal = code;
    request.error = error;
    return request;
}

// How many positional arguments each command takes after its name; fewer or more are refused. The
// single argument of get may be "REG,COUNT".
int positionalCount(CliCommand command)
{
    switch (command) {
    case CliCommand::Write:
    case CliCommand::Diff:
    case CliCommand::Get:
    case CliCommand::Bundle:
        return 1;
    case CliCommand::Set:
        return 2;
    default:
        return 0;
    }
}

// The message used when there are too few positionals. It is empty for commands that take none,
// which can never have too few.
QString missingArgument(CliCommand command)
{
    switch (command) {
    case CliCommand::Write: return QStringLiteral("write needs the parameter file to write (write FILE.ktp)");
    case CliCommand::Diff: return QStringLiteral("diff needs the parameter file to compare (diff FILE.ktp)");
    case CliCommand::Get: return QStringLiteral("get needs a register (get REG or get REG,COUNT)");
    case CliCommand::Set: return QStringLiteral("set needs a register and a value (set REG VALUE)");
    case CliCommand::Bundle: return QStringLiteral("bundle needs the file to write (bundle FILE.zip)");
    default: return QString();
    }
}
} // namespace

QString commandName(CliCommand command)
{
    switch (command) {
    case CliCommand::Probe: return QStringLiteral("probe");
    case CliCommand::Read: return QStringLiteral("read");
    case CliCommand::Write: return QStringLiteral("write");
    case CliCommand::Eeprom: return QStringLiteral("eeprom");
    case CliCommand::Reset: return QStringLiteral("reset");
    case CliCommand::Get: return QStringLiteral("get");
    case CliCommand::Set: return QStringLiteral("set");
    case CliCommand::Errors: return QStringLiteral("errors");
    case CliCommand::Step: return QStringLiteral("step");
    case CliCommand::Autotune: return QStringLiteral("autotune");
    case CliCommand::Diff: return QStringLiteral("diff");
    case CliCommand::Tune: return QStringLiteral("tune");
    case CliCommand::Bundle: return QStringLiteral("bundle");
    }
    // Reached only for a value outside the enum, since the switch names every command.
    return QString();
}

std::optional<CliCommand> commandNamed(const QString &name)
{
    // Reverse lookup through commandName. A command left out of this list could never be typed,
    // and an unknown word, including "help", gives nullopt.
    for (CliCommand command : {CliCommand::Probe, CliCommand::Read, CliCommand::Write, CliCommand::Diff,
                               CliCommand::Eeprom, CliCommand::Reset, CliCommand::Get, CliCommand::Set,
                               CliCommand::Errors, CliCommand::Step, CliCommand::Autotune, CliCommand::Tune,
                               CliCommand::Bundle}) {
        if (commandName(command) == name)
            return command;
    }
    return std::nullopt;
}

CliRequest parseCommandLine(const QStringList &arguments)
{
    // A default CliRequest has action Refuse, so only the final assignment makes it runnable.
    CliRequest request;
    QMap<QString, QString> given; // option name -> value ("" for a switch)
    QStringList positionals;
    // Set by "--": from then on every token, even one starting with '-', is a positional.
    bool onlyPositionals = false;

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &token = arguments[i];
        // A lone "-" and number-like tokens are positionals; "--" is tested after this because it
        // neither passes as a number nor lacks the dash.
        if (onlyPositionals || !token.startsWith(QLatin1Char('-')) || token == QLatin1String("-")
            || looksLikeNumber(token)) {
            positionals << token;
            continue;
        }
        if (token == QLatin1String("--")) {
            onlyPositionals = true;
            continue;
        }
        const bool isLong = token.startsWith(QLatin1String("--"));
        // A short token keeps everything after its dash as the name, so "-ho" is looked up as "ho"
        // and refused: short options cannot be bundled.
        QString name = token.mid(isLong ? 2 : 1);
        std::optional<QString> inlineValue;
        // Only long options split at '='; "-o=x" has the name "o=x", matches no letter and is
        // refused as unknown.
        if (const qsizetype equals = name.indexOf(QLatin1Char('=')); isLong && equals >= 0) {
            inlineValue = name.mid(equals + 1);
            name = name.left(equals);
        }
        const OptionInfo *option = findOption(name, !isLong);
        if (!option)
            return refuse(request, ExitCode::Usage, QStringLiteral("unknown option %1").arg(token));
        // Stored under the long name so that "-o a" and "--output b" together are caught as a
        // duplicate.
        const QString longName = QLatin1String(option->name);
        if (given.contains(longName))
            return refuse(request, ExitCode::Usage, QStringLiteral("--%1 is given more than once").arg(longName));
        QString value;
        // The next token is taken as the value whatever it looks like, so "--output --json" sets
        // the output path to "--json". An empty value, from "--output=" or a following "", is
        // refused like a missing one.
        if (option->takesValue) {
            if (inlineValue) {
                value = *inlineValue;
            } else if (i + 1 < arguments.size()) {
                value = arguments[++i];
            } else {
                return refuse(request, ExitCode::Usage, QStringLiteral("--%1 needs a value").arg(longName));
            }
            if (value.isEmpty())
                return refuse(request, ExitCode::Usage, QStringLiteral("--%1 needs a value").arg(longName));
        } else if (inlineValue) {
            return refuse(request, ExitCode::Usage, QStringLiteral("--%1 takes no value").arg(longName));
        }
        // Switches are stored with an empty value; later code tests them with contains, never by
        // value.
        given.insert(longName, value);
    }

    // "help COMMAND" reads as "COMMAND --help".
    const bool helpWord = !positionals.isEmpty() && positionals.first() == QLatin1String("help");
    // "help" counts only as the first positional, so "help read" becomes the Read command with
    // Help.
    if (helpWord)
        positionals.removeFirst();
    // Positionals were collected apart from options, which is why global options may stand before
    // or after the command name.
    if (!positionals.isEmpty()) {
        request.command = commandNamed(positionals.first());
        if (!request.command)
            return refuse(request, ExitCode::Usage, QStringLiteral("unknown command \"%1\"").arg(positionals.first()));
        positionals.removeFirst();
    }
    // Help and version return before the drive and option checks, so "--help" works with any
    // options; an unknown command word has already been refused above.
    if (helpWord || given.contains(QStringLiteral("help"))) {
        request.action = CliRequest::Action::Help;
        return request;
    }
    if (given.contains(QStringLiteral("version"))) {
        request.action = CliRequest::Action::Version;
        return request;
    }
    if (!request.command)
        return refuse(request, ExitCode::Usage, QStringLiteral("no command given"));
    const CliCommand command = *request.command;

    // The options are checked against the command only now because the command may follow them.
    // findOption cannot return null here, since every key came from the table.
    for (auto it = given.cbegin(); it != given.cend(); ++it) {
        const OptionInfo *option = findOption(it.key(), false);
        if (!option->belongsTo(command))
            return refuse(request, ExitCode::Usage,
                          QStringLiteral("--%1 is not an option of %2").arg(it.key(), commandName(command)));
    }
    // Example: "get 5 7" has two positionals where get takes one, and is refused as "unexpected
    // argument "7" after get".
    if (positionals.size() < positionalCount(command))
        return refuse(request, ExitCode::Usage, missingArgument(command));
    if (positionals.size() > positionalCount(command))
        return refuse(request, ExitCode::Usage,
                      QStringLiteral("unexpected argument \"%1\" after %2")
                          .arg(positionals.at(positionalCount(command)), commandName(command)));

    // Where the drive is.
    const int portChoices = int(given.contains(QStringLiteral("port"))) + int(given.contains(QStringLiteral("com")))
        + int(given.contains(QStringLiteral("simulate")));
    // bundle --inspect reads a file and needs no drive.
    const bool needsNoDrive = command == CliCommand::Bundle && given.contains(QStringLiteral("inspect"));
    // Exactly one of --port, --com and --simulate is required; only "bundle --inspect" may give
    // none, though it may still give one.
    if (portChoices == 0 && !needsNoDrive)
        return refuse(request, ExitCode::Usage,
                      QStringLiteral("no drive chosen: give --port DEVICE, --com N or --simulate"));
    if (portChoices > 1)
        return refuse(request, ExitCode::Usage, QStringLiteral("choose one of --port, --com and --simulate"));
    // The device path is stored as given; nothing here checks that it exists.
    if (given.contains(QStringLiteral("port"))) {
        request.port.kind = PortChoice::Kind::Device;
        request.port.device = given.value(QStringLiteral("port"));
    } else if (given.contains(QStringLiteral("com"))) {
        const auto number = wholeNumber(given.value(QStringLiteral("com")));
        // The number may be hexadecimal, so "--com 0x3" selects COM3; 0 and 13 are refused.
        if (!number || *number < 1 || *number > 12)
            return refuse(request, ExitCode::Usage, QStringLiteral("--com takes a port number from 1 to 12"));
        request.port.kind = PortChoice::Kind::ComNumber;
        request.port.comNumber = int(*number);
    } else {
        request.port.kind = PortChoice::Kind::Simulated;
    }
    if (given.contains(QStringLiteral("motor"))) {
        // --motor is refused for real drives. MotorWinding::parse gives an empty result on failure
        // and fills why with the reason shown.
        if (request.port.kind != PortChoice::Kind::Simulated)
            return refuse(request, ExitCode::Usage, QStringLiteral("--motor chooses the simulated drive's motor: give it with --simulate"));
        QString why;
        request.port.motor = MotorWinding::parse(given.value(QStringLiteral("motor")), &why);
        if (!request.port.motor)
            return refuse(request, ExitCode::Usage, QStringLiteral("--motor: %1").arg(why));
    }
    // QMap::value yields an empty string for an absent option, so tracePath, outputPath and
    // csvPath are empty unless given.
    request.tracePath = given.value(QStringLiteral("trace"));

    request.outputPath = given.value(QStringLiteral("output"));
    // These are read for every command; an option that does not belong to the command was refused
    // earlier, so for other commands these stay false.
    request.json = given.contains(QStringLiteral("json"));
    request.eeprom = given.contains(QStringLiteral("eeprom"));
    request.verify = given.contains(QStringLiteral("verify"));
    request.onlyDifferences = given.contains(QStringLiteral("only-differences"));
    request.clear = given.contains(QStringLiteral("clear"));
    request.csvPath = given.value(QStringLiteral("csv"));
    // "-o -" and --json would both write to standard output.
    if (request.json && request.outputPath == QLatin1String("-"))
        return refuse(request, ExitCode::Usage, QStringLiteral("-o - and --json both print to standard output; give one"));

    switch (command) {
    case CliCommand::Write:
    case CliCommand::Diff:
        // first() is safe: the positional count for Write, Diff and Bundle was checked to be
        // exactly one.
        request.inputPath = positionals.first();
        break;
    case CliCommand::Bundle:
        request.bundlePath = positionals.first();
        request.noFrames = given.contains(QStringLiteral("no-frames"));
        request.inspect = given.contains(QStringLiteral("inspect"));
        if (request.noFrames && request.inspect)
            return refuse(request, ExitCode::Usage, QStringLiteral("--no-frames is for writing a bundle, --inspect for reading one; give one"));
        break;
    case CliCommand::Probe: {
        request.stats = given.contains(QStringLiteral("stats"));
        request.resetFigures = given.contains(QStringLiteral("reset"));
        // --json and --reset mean something for probe only with --stats. When both are given
        // without --stats, the message names --json.
        if ((request.json || request.resetFigures) && !request.stats)
            return refuse(request, ExitCode::Usage,
                          QStringLiteral("%1 goes with --stats").arg(request.json ? QStringLiteral("--json") : QStringLiteral("--reset")));
        // Without --reads the request keeps its default of 100 reads.
        if (!given.contains(QStringLiteral("reads")))
            break;
        if (!request.stats)
            return refuse(request, ExitCode::Usage, QStringLiteral("--reads goes with --stats"));
        const auto reads = wholeNumber(given.value(QStringLiteral("reads")));
        // Bounds are inclusive: 1 and 100000 pass, 0 and 100001 are refused.
        if (!reads || *reads < 1 || *reads > maxStatsReads)
            return refuse(request, ExitCode::Usage,
                          QStringLiteral("--reads takes a number of reads from 1 to %1").arg(maxStatsReads));
        request.reads = int(*reads);
        break;
    }
    case CliCommand::Get: {
        // Example: "0x10,10" splits into "0x10" and "10", giving register 16 and count 10, which
        // covers 16 to 25. Without a comma the count is 1; "5," leaves an empty count that
        // wholeNumber rejects.
        const QStringList parts = positionals.first().split(QLatin1Char(','));
        const auto reg = wholeNumber(parts.first());
        const auto count = parts.size() == 2 ? wholeNumber(parts.last()) : std::optional<qint64>(1);
        if (parts.size() > 2 || !reg || !count)
            return refuse(request, ExitCode::Usage,
                          QStringLiteral("\"%1\" is not a register: give REG or REG,COUNT").arg(positionals.first()));
        // The count is checked before the range, so "get 65535,3" fails on the count.
        if (*count != 1 && *count != 10 && *count != 200)
            return refuse(request, ExitCode::Usage,
                          QStringLiteral("the drive reads 1, 10 or 200 registers at a time, not %1").arg(*count));
        // Example: 65500,200 ends at 65699 and is refused with OutOfRange. "-3" got here as a
        // number-like positional, so it also gets OutOfRange rather than Usage.
        if (*reg < 0 || *reg + *count - 1 > 65535)
            return refuse(request, ExitCode::OutOfRange,
                          QStringLiteral("registers %1 to %2 are outside 0 to 65535").arg(*reg).arg(*reg + *count - 1));
        request.reg = int(*reg);
        request.count = int(*count);
        break;
    }
    case CliCommand::Set: {
        const auto reg = wholeNumber(positionals.at(0));
        const auto value = wholeNumber(positionals.at(1));
        if (!reg)
            return refuse(request, ExitCode::Usage, QStringLiteral("\"%1\" is not a register number").arg(positionals.at(0)));
        // A negative value such as "-1" parses and then fails the range check below with
        // OutOfRange; hexadecimal like 0xFFFF is accepted.
        if (!value)
            return refuse(request, ExitCode::Usage,
                          QStringLiteral("\"%1\" is not a whole number for a register").arg(positionals.at(1)));
        if (*reg < 0 || *reg > 65535)
            return refuse(request, ExitCode::OutOfRange, QStringLiteral("register %1 is outside 0 to 65535").arg(*reg));
        if (*value < 0 || *value > 65535)
            return refuse(request, ExitCode::OutOfRange,
                          QStringLiteral("%1 does not fit a 16-bit register (0 to 65535)").arg(positionals.at(1)));
        request.reg = int(*reg);
        request.value = quint16(*value);
        break;
    }
    case CliCommand::Step: {
        // Step's three float options with inclusive bounds and the range text for the message.
        // Each target points into request, so assigning through it fills kp, ki or current.
        const struct {
            const char *name;
            std::optional<float> *target;
            float low;
            float high;
            const char *range;
        } numbers[] = {
            {"kp", &request.kp, 1, 65535, "1 to 65535"},
            {"ki", &request.ki, 0, 65535, "0 to 65535"},
            {"current", &request.current, 0, 5, "0 to 5 A"},
        };
        for (const auto &number : numbers) {
            const QString key = QLatin1String(number.name);
            if (!given.contains(key))
                continue;
            // Numbers::parseNumber returns an optional; an empty result is a Usage refusal, while
            // a number outside the bounds is OutOfRange.
            const auto value = Numbers::parseNumber(given.value(key));
            if (!value)
                return refuse(request, ExitCode::Usage,
                              QStringLiteral("--%1 needs a number, not \"%2\"").arg(key, given.value(key)));
            // Inclusive bounds: --kp 0 is refused and --kp 1 accepted; --current 5 passes and 5.1
            // fails.
            if (*value < number.low || *value > number.high)
                return refuse(request, ExitCode::OutOfRange,
                              QStringLiteral("--%1 %2 is outside %3").arg(key, given.value(key), QLatin1String(number.range)));
            *number.target = *value;
        }
        // kp and ki may stay unset, but a step always needs its current.
        if (!request.current)
            return refuse(request, ExitCode::Usage, QStringLiteral("step needs the test current (--current A)"));
        break;
    }
    case CliCommand::Tune: {
        // code starts as Usage, so that is the exit code unless readOptions changes it; a
        // non-empty returned string means the options were refused.
        ExitCode code = ExitCode::Usage;
        const QString error = TuneCommand::readOptions(given, request, &code);
        if (!error.isEmpty())
            return refuse(request, code, error);
        break;
    }
    // Read, Eeprom, Reset, Errors and Autotune take no arguments or options of their own to
    // convert.
    default:
        break;
    }

    // Reached only after every check above has passed.
    request.action = CliRequest::Action::Run;
    return request;
}
