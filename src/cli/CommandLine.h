#pragma once

#include "cli/ExitCode.h"

#include "MotorWinding.h"

#include <QString>
#include <QStringList>
#include <optional>

enum class CliCommand { Probe, Read, Write, Eeprom, Reset, Get, Set, Errors, Step, Autotune, Diff, Tune, Bundle };

// Where the drive is: a device path, an entry COM1-COM12 of the port map the
// windows use, or the simulated drive built into the program.
struct PortChoice {
    enum class Kind { None, Device, ComNumber, Simulated };
    Kind kind = Kind::None;
    QString device;
    int comNumber = 0;
    std::optional<MotorWinding> motor;   // the simulated drive's winding (--motor)
};

// One invocation of tunevo-cli, checked: everything a command needs, or why
// the command line cannot be run.
struct CliRequest {
    enum class Action { Run, Help, Version, Refuse };
    Action action = Action::Refuse;
    ExitCode refusal = ExitCode::Usage;
    QString error;                       // why it was refused

    std::optional<CliCommand> command;   // with Help: the command asked about, if any
    PortChoice port;
    QString tracePath;

    QString outputPath;                  // read -o
    bool json = false;                   // read, errors, diff
    QString inputPath;                   // write FILE, diff FILE
    bool eeprom = false;                 // write --eeprom
    bool verify = false;                 // write --verify
    bool onlyDifferences = false;        // write --only-differences
    int reg = 0;                         // get, set
    int count = 1;                       // get REG,COUNT
    quint16 value = 0;                   // set
    bool clear = false;                  // errors --clear
    std::optional<float> kp;             // step
    std::optional<float> ki;
    std::optional<float> current;        // step, tune
    QString csvPath;
    std::optional<float> overshoot;      // tune
    int maxTests = 20;
    bool keep = false;
    bool stats = false;                  // probe --stats
    bool resetFigures = false;           // probe --stats --reset
    int reads = 100;                     // probe --stats --reads N
    QString bundlePath;                  // bundle FILE.zip
    bool noFrames = false;               // bundle --no-frames
    bool inspect = false;                // bundle --inspect FILE.zip
};

// Reads the arguments after the program's name. Global options may stand
// before or after the command; "--opt VALUE" and "--opt=VALUE" both work.
CliRequest parseCommandLine(const QStringList &arguments);

QString commandName(CliCommand command);
std::optional<CliCommand> commandNamed(const QString &name);
