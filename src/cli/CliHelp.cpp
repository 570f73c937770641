/*
 * Builds the --help texts of tunevo-cli from fixed pieces. Three shared blocks (where the drive
 * is, the common options and the exit statuses) appear both in the program's help and in every
 * command's help. program() adds the general usage, a description, the command list and the
 * --version line. command() adds one command's usage line and description, chosen by a switch on
 * CliCommand. Each call builds a new QString; nothing is stored between calls.
 */
#include "cli/CliHelp.h"

namespace {
// This block and the next two are printed by program() and by every command() help. They are plain
// char strings read through QLatin1String, so they must stay ASCII: a multi-byte UTF-8 character
// here would show as two or three Latin-1 characters.
const char *const drivePlaces =
    "Where the drive is (one of):\n"
    "  --port DEVICE   the serial device, for example /dev/ttyUSB0\n"
    "  --com N         COM1 to COM12 as the Tunevo windows number them: the N-th\n"
    "                  serial device the system reports (USB adapters included)\n"
    "  --simulate      a simulated drive built into the program\n"
    "  --motor R_OHM,L_MH  with --simulate: the winding its current loop drives,\n"
    "                  resistance in ohms and inductance in mH (default 2,2)\n";

// --version is not in this block. program() adds its line right after the block, and the
// per-command help leaves it out.
const char *const commonOptions =
    "Options:\n"
    "  --trace FILE    write every request and reply to FILE in hex, with a\n"
    "                  millisecond time and the outcome of each attempt (clean,\n"
    "                  late, short, too long, damaged, wrong address, wrong echo,\n"
    "                  gave up). FILE is created new, once the arguments, the\n"
    "                  parameter file and the port have been checked. A FILE that\n"
    "                  exists already is refused (exit 5), never overwritten or\n"
    "                  appended to; one that cannot be created (its folder does\n"
    "                  not exist, no permission to write there) is refused with\n"
    "                  the reason (exit 5).\n"
    "  -h, --help      show this help\n";

// These numbers are only text and must be kept in step with the ExitCode values the commands
// return. 129, 130 and 143 follow the shell convention of 128 plus the signal number: SIGHUP is 1,
// SIGINT is 2 and SIGTERM is 15.
const char *const exitCodes =
    "Exit status:\n"
    "  0  done\n"
    "  1  another failure: the simulated drive did not start\n"
    "  2  usage: unknown command or option, missing or malformed argument, or a\n"
    "     command not available in this build\n"
    "  3  no drive: the port cannot be opened or no drive answers the probe\n"
    "  4  communication failure: the drive answered the probe, then an exchange\n"
    "     gave up after its attempts\n"
    "  5  bad file: a parameter file that cannot be read or is malformed (the\n"
    "     message names the line), or a trace file that already exists or\n"
    "     cannot be created\n"
    "  6  value out of range: a value that does not fit its register; nothing\n"
    "     is sent\n"
    "  7  differs: the read-back after write --verify or --only-differences\n"
    "     differs from the file (with --eeprom nothing was stored in EEPROM),\n"
    "     or diff found a difference\n"
    "  8  output failed: a result could not be written to standard output or to\n"
    "     its file (a full disk, a closed pipe); the message names the failure\n"
    "  129, 130, 143  step, autotune or tune stopped by SIGHUP, SIGINT or SIGTERM\n"
    "     after the drive was put back (the starting gains, test mode ended)\n";

// Builds the first line of a command's help from that command's synopsis, followed by a blank
// line. For example, usageLine("eeprom") gives "Usage: tunevo-cli (--port DEVICE | --com N |
// --simulate) [--trace FILE] eeprom" and then two newlines. The synopsis is read as Latin-1, so it
// must be ASCII as well.
QString usageLine(const char *command)
{
    // The fixed part repeats the drive-place choice and --trace of the program's own usage line,
    // and arg fills only the %1.
    return QStringLiteral("Usage: tunevo-cli (--port DEVICE | --com N | --simulate) [--trace FILE] %1\n\n")
        .arg(QLatin1String(command));
}
} // namespace

// Puts together the general help in this order: three usage lines and a description, where the
// drive is, the commands, the shared options plus --version, the exit statuses, and a pointer to
// the per-command help. The command list is hand-written, not generated from CliCommand, so a new
// command has to be added both here and in command().
QString CliHelp::program()
{
    // QStringLiteral pieces and the QLatin1String blocks are joined with operator+. The line
    // breaks are written by hand, and nothing reflows the text to the terminal's width.
    return QStringLiteral(
               "Usage: tunevo-cli (--port DEVICE | --com N | --simulate) [--trace FILE] COMMAND [ARGUMENTS]\n"
               "       tunevo-cli [COMMAND] --help\n"
               "       tunevo-cli --version\n\n"
               "Configures TK730 drives from scripts, with the same frames, waits and retries\n"
               "as the Tunevo windows (Modbus RTU, address 1, 38400 bit/s 8N2). Every command\n"
               "first probes the drive as the Com Config window does. Results go to standard\n"
               "output; progress and messages go to standard error.\n\n")
        + QLatin1String(drivePlaces)
        + QStringLiteral(
            "\nCommands:\n"
            "  probe [--stats]    check that a drive answers; with --stats, the line's figures\n"
            "  read               read the 21 parameters as a parameter file (.ktp)\n"
            "  write FILE.ktp     write a parameter file to the drive's RAM\n"
            "  diff FILE.ktp      show the parameters in which the drive differs from a file\n"
            "  eeprom             make the drive store its RAM parameters in EEPROM\n"
            "  reset              write the default parameters, then store them in EEPROM\n"
            "  get REG[,COUNT]    read 1, 10 or 200 registers\n"
            "  set REG VALUE      write one register\n"
            "  errors             show the drive's fault history\n"
            "  step               run the current step test and measure the response\n"
            "  autotune           let the drive tune its current loop itself\n"
            "  tune               search for current-loop gains that meet an overshoot target\n"
            "  bundle FILE.zip    write a support bundle: parameters, fault history, link\n"
            "                     figures, recent frames, port and versions\n\n")
        + QLatin1String(commonOptions)
        + QStringLiteral("  --version       show the version\n\n")
        + QLatin1String(exitCodes)
        + QStringLiteral("\nRun \"tunevo-cli COMMAND --help\" for a command's own options.\n");
}

// Gives one command's usage line and description, followed by the same three shared blocks as
// program(). text starts empty and the switch has no default, so a CliCommand value without a case
// gets only the shared blocks, with no usage line.
QString CliHelp::command(CliCommand command)
{
    QString text;
    switch (command) {
    case CliCommand::Probe:
        // The synopsis passed to usageLine and the options the description lists are written
        // separately; nothing here checks that they agree with each other or with what the
        // command-line parser accepts.
        text = usageLine("probe [--stats [--reads N] [--reset] [--json]]") + QStringLiteral(
            "Reads register 0 once, with no retry, as the Com Config window does when it\n"
            "opens a port. A late or damaged reply still counts as a drive. Prints the\n"
            "device and exits 0 when a drive answers, 3 when none does.\n\n"
            "  --stats     then read register 0 N times as the windows read a register\n"
            "              (four attempts each) and print the line's figures since the\n"
            "              port opened: exchanges, attempts, retries, give-ups, failed\n"
            "              attempts by kind, and the drive's turnaround and complete reply\n"
            "              time (median, 99th percentile, worst) by kind of exchange, since\n"
            "              the port opened and over the last 100 replies, taken from the\n"
            "              times the reply bytes arrived. Exits 4 when a read gave up.\n"
            "  --reads N   the number of reads for --stats, 1 to 100000 (default 100)\n"
            "  --reset     count only the N reads, not the probe before them\n"
            "  --json      print the figures as one JSON object (times in microseconds)\n");
        break;
    case CliCommand::Read:
        // Each description ends with a newline of its own; the newline that command() adds after
        // it makes the blank line before the shared blocks.
        text = usageLine("read [-o FILE.ktp] [--json]") + QStringLiteral(
            "Reads the 21 parameters as the parameter window's Read RAM does and prints\n"
            "them as a parameter file, byte for byte what the window saves.\n\n"
            "  -o, --output FILE  write the parameter file to FILE instead (replacing a\n"
            "                     file of that name once the read has succeeded);\n"
            "                     - is standard output\n"
            "  --json             print the parameters as JSON on standard output\n"
            "Nothing is written when the read does not complete (exit 4).\n");
        break;
    case CliCommand::Write:
        // The exit codes this description names (6, 4 and 7) are the same numbers the shared
        // exit-status block lists, and both must change together.
        text = usageLine("write FILE.ktp [--eeprom] [--verify] [--only-differences]") + QStringLiteral(
            "Writes the 21 values of a parameter file to the drive's RAM in parameter\n"
            "order, 50 ms apart, as the parameter window's Write RAM does. Every value\n"
            "is checked to fit its register before anything is sent (exit 6 if not).\n\n"
            "  --verify   then read the 21 registers back and compare, naming each\n"
            "             register that differs (exit 7)\n"
            "  --eeprom   then make the drive store its RAM parameters in EEPROM\n"
            "  --only-differences\n"
            "             read the drive first and write only the registers that\n"
            "             differ from the file, then read all 21 back and compare,\n"
            "             naming each register not taken (exit 4) or that differs\n"
            "             (exit 7)\n"
            "With --verify or --only-differences and --eeprom, the save comes after\n"
            "the read-back and only when every register holds what was written:\n"
            "after exit 7 EEPROM is left as it was.\n"
            "If a value is not taken by the drive, EEPROM is left as it was (exit 4).\n");
        break;
    case CliCommand::Diff:
        text = usageLine("diff FILE.ktp [--json]") + QStringLiteral(
            "Reads the 21 parameters as the parameter window's Read RAM does and compares\n"
            "them with a parameter file as register words (the scaled, rounded value\n"
            "that writing the file would send, so 0.1 and 0.10 agree). Prints one line\n"
            "per parameter that differs: its line in the file, register and name, the\n"
            "file's value and the drive's, each with its register word. Nothing is\n"
            "written. Exit 0 when the drive holds every value of the file, 7 when any\n"
            "differs.\n\n"
            "  --json   print the differences as JSON\n");
        break;
    case CliCommand::Eeprom:
        text = usageLine("eeprom") + QStringLiteral(
            "Makes the drive copy its RAM parameters to EEPROM (register 12), as the\n"
            "parameter window's Write EEprom does. Takes at least 1.5 seconds.\n");
        break;
    case CliCommand::Reset:
        text = usageLine("reset") + QStringLiteral(
            "Writes the default value of every parameter, then makes the drive store\n"
            "them in EEPROM, as the parameter window's Reset Driver does. Unlike the\n"
            "window, nothing is stored when the drive did not take a default: EEPROM\n"
            "is left as it was, the defaults not taken are named (exit 4).\n");
        break;
    case CliCommand::Get:
        // The register counts and number forms named here are only help text; nothing in this file
        // enforces them.
        text = usageLine("get REG[,COUNT]") + QStringLiteral(
            "Reads COUNT registers (1, 10 or 200; 1 if not given) from register REG and\n"
            "prints their unsigned values: one register as its value alone, more as\n"
            "lines \"REG VALUE\". REG may be decimal or hexadecimal (0x...).\n");
        break;
    case CliCommand::Set:
        text = usageLine("set REG VALUE") + QStringLiteral(
            "Writes VALUE (0 to 65535, decimal or 0x...) to register REG. A value that\n"
            "does not fit 16 bits is refused (exit 6) and nothing is sent.\n");
        break;
    case CliCommand::Errors:
        text = usageLine("errors [--clear] [--json]") + QStringLiteral(
            "Reads the drive's ten fault records (registers 16 to 25, the most recent\n"
            "first) and prints the faults of each by name: all six kinds the drive\n"
            "records, UnderVoltage and TrackingError included, which the Error Trace\n"
            "window does not show.\n\n"
            "  --clear   clear the history first (as Clear All does), then read it back;\n"
            "            when only the read-back fails (exit 4) the message says that\n"
            "            the drive confirmed the clearing\n"
            "  --json    print the records as JSON\n");
        break;
    case CliCommand::Step:
        // The ranges and defaults named for --current, --kp and --ki are only text; the values the
        // command accepts are checked elsewhere and must match.
        text = usageLine("step --current A [--kp N] [--ki N] [--csv FILE]") + QStringLiteral(
            "Runs the drive's current step test as the Current Tuning window's Start\n"
            "does, captures the 200 samples of the response and prints its metrics.\n\n"
            "  --current A   the step amplitude, 0 to 5 amperes\n"
            "  --kp N        proportional gain to write first, 1 to 65535 (default: the\n"
            "                drive's own)\n"
            "  --ki N        integral gain to write first, 0 to 65535 (default: the\n"
            "                drive's own)\n"
            "  --csv FILE    also write the samples to FILE (sample, amperes)\n"
            "SIGINT, SIGTERM and SIGHUP stop it after the running exchange: the gains\n"
            "read first go back, the drive leaves test mode, and it exits 130, 143 or 129.\n");
        break;
    case CliCommand::Bundle:
        text = usageLine("bundle [--no-frames | --inspect] FILE.zip") + QStringLiteral(
            "Writes a support bundle, one .zip file with what a service engineer asks\n"
            "for: the 21 parameters as a .ktp and the fault history, both read now;\n"
            "the line's figures and its recent frames; the port and adapter; the\n"
            "versions of the program, Qt and the system; and a README.txt saying what\n"
            "each file is. Nothing is written to the drive. A drive that does not\n"
            "answer still gives a bundle, which notes what could not be had; the bundle\n"
            "replaces FILE once it is complete. Exits 0 when FILE was written, 8 when\n"
            "it could not be.\n"
            "  --no-frames   leave the recent requests and replies out\n"
            "  --inspect     print what the bundle FILE holds (README, fault history,\n"
            "                link figures, its files) without a drive; exits 5 when FILE\n"
            "                is not a readable bundle\n");
        break;
    case CliCommand::Autotune:
        text = usageLine("autotune") + QStringLiteral(
            "Lets the drive set its current-loop gains itself (register 97), then reads\n"
            "them back and prints them. SIGINT, SIGTERM and SIGHUP put the gains read\n"
            "before back and exit 130, 143 or 129.\n");
        break;
    case CliCommand::Tune:
        // The ranges, defaults and output formats described for tune are only text, like the
        // others, and must follow any change to the command's options or output.
        text = usageLine("tune [--overshoot PCT] [--current A] [--max-tests N] [--keep] [--json]") + QStringLiteral(
            "Searches for current-loop gains whose step response stays within the\n"
            "overshoot target and ends within 1 % of the step, as the Current Tuning\n"
            "window's \"Tune to target\" does: a series of step tests (the exchanges of\n"
            "Start) with Kp 1 to 3000 and Ki 0 to 1000. Among the gains that meet the\n"
            "target, those with overshoot a margin below it come first, then the soonest\n"
            "settling, then the shortest rise. Prints one line per candidate (Kp, Ki,\n"
            "rise, overshoot, settling, error and its verdict), \"rule: ..\" and, when a\n"
            "gain sat at its limit, \"limit: ..\", and a final line for every outcome:\n"
            "\"chosen: Kp .., Ki ..\", or \"chosen: none (REASON)\".\n\n"
            "  --overshoot PCT  the overshoot target, above 0 to 100 % (default 5)\n"
            "  --current A      the step amplitude, 0.1 to 5 amperes (default 1)\n"
            "  --max-tests N    at most N step tests, 1 to 100 (default 20)\n"
            "  --keep           leave the chosen gains in the drive's RAM; without it the\n"
            "                   gains the drive started with are written back\n"
            "  --json           one JSON object per line: per candidate (kp, ki, figures,\n"
            "                   verdict, reason), and last {\"result\": {chosen, rule,\n"
            "                   limit, drive, reason, tests}}\n"
            "Nothing is stored in EEPROM. Exits 1 when no candidate met the target (the\n"
            "starting gains are written back), 4 when an exchange gave up. SIGINT,\n"
            "SIGTERM and SIGHUP stop it after the running exchange: the starting gains\n"
            "go back, the drive leaves test mode, and it exits 130, 143 or 129.\n");
        break;
    }
    // Joins the pieces with one '\n' each. Because the command text already ends in '\n', every
    // shared block is set off by a blank line; for example, "...EEPROM.\n" + "\n" + drivePlaces
    // leaves one empty line before "Where the drive is".
    return text + QLatin1Char('\n') + QLatin1String(drivePlaces) + QLatin1Char('\n') + QLatin1String(commonOptions)
        + QLatin1Char('\n') + QLatin1String(exitCodes);
}
