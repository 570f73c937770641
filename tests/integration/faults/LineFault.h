#pragma once

#include <QString>

#include <array>

class FaultInjector;

// The faults a serial line and a drive can bring, as the columns of the
// campaign. Each is armed on the simulated drive before the operation runs.
enum class LineFault {
    NoReply,        // the drive never answers
    DamagedOnce,    // one reply with a flipped bit, then good ones
    DamagedAlways,  // every reply with a flipped bit
    Late,           // one reply 10 ms late: past the first look, inside the waiting passes
    StrayByte,      // one reply with an extra byte after it
    OtherAddress,   // one reply from drive address 2, with a valid checksum
    Exception,      // one exception reply (5 bytes) instead of the answer
    Split,          // every reply in chunks of 4 bytes, 16 ms apart (a USB adapter at its default latency)
    Vanish,         // the port goes away after the operation's first exchange
};

inline constexpr std::array<LineFault, 9> allLineFaults {
    LineFault::NoReply, LineFault::DamagedOnce, LineFault::DamagedAlways, LineFault::Late, LineFault::StrayByte,
    LineFault::OtherAddress, LineFault::Exception, LineFault::Split, LineFault::Vanish,
};

QString lineFaultName(LineFault fault);

// Arms the fault: `goodReplies` replies pass untouched first (a probe the
// operation makes before its own exchanges); the vanishing port comes after
// `vanishAfter` more good replies.
void armLineFault(FaultInjector &faults, LineFault fault, int goodReplies, int vanishAfter);
