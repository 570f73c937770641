#pragma once

// What tunevo-cli's exit status tells a script. The numbers are part of the
// program's interface: documented in --help and never reused for another meaning.
enum class ExitCode {
    Ok = 0,
    Failure = 1,        // anything else: the simulated drive would not start
    Usage = 2,          // unknown command or option, missing or malformed argument
    NoDrive = 3,        // the port cannot be opened or no drive answers the probe
    Communication = 4,  // a drive answered the probe, then an exchange gave up
    BadFile = 5,        // a parameter file that cannot be read or is malformed; a trace file that exists
    OutOfRange = 6,     // a value that does not fit its register or its documented range
    Differs = 7,        // the read-back after a write differs from what was written
    OutputFailed = 8,   // a result could not be written to standard output or its file
    // step, autotune and tune stopped by a signal after putting the drive back: 128 + the signal's number.
    StoppedByHangup = 129,
    StoppedByInterrupt = 130,
    StoppedByTermination = 143,
};

inline int exitStatus(ExitCode code)
{
    return static_cast<int>(code);
}
