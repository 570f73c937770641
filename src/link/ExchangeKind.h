#pragma once

#include <QString>
#include <QtGlobal>

struct ReplyWait;

// Exchanges whose replies differ too much in length or in the drive's own
// work to share one set of latency figures: a one-register reply and the
// 200-register capture are 2 ms and 116 ms on the wire.
enum class ExchangeKind : quint8 {
    OneRegister,
    TenRegisters,
    Capture,   // 200 registers
    Write,
    StepTest,  // the write that starts the current-loop step test
    DriveWork, // writes the drive answers after its own work: the EEPROM save, clearing the log
    Other,
};
inline constexpr int exchangeKindCount = 7;

namespace ExchangeKinds {
// From what the request asks and how long the caller waits for it: the step
// test is the one exchange with the long step wait, and the drive's own work
// is what a fixed wait before the reply is taken stands for.
ExchangeKind classify(quint8 function, int bytesAwaited, const ReplyWait &wait, int fixedBeforeReceiveMs);
// "1 register", "200 registers", "step test" ...
QString name(ExchangeKind kind);
// A name without blanks for JSON keys: "oneRegister" ...
QString key(ExchangeKind kind);
} // namespace ExchangeKinds
