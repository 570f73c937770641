/*
 * Sorts each exchange into a latency kind from its Modbus function code, the reply length it
 * awaits and how the caller waits for the reply. It also gives each kind a display name and a JSON
 * key; the figures' text and JSON use these two labels.
 */
#include "link/ExchangeKind.h"

#include "link/Transaction.h"

ExchangeKind ExchangeKinds::classify(quint8 function, int bytesAwaited, const ReplyWait &wait, int fixedBeforeReceiveMs)
{
    const ReplyWait step = ReplyWait::longStep();
    // Function 6 writes one register. A fixed wait before receiving is checked first, so a write
    // with both that wait and the long step wait counts as DriveWork.
    if (function == 6) {
        if (fixedBeforeReceiveMs > 0)
            return ExchangeKind::DriveWork;
        if (!wait.none && wait.multiplier == step.multiplier && wait.addMs == step.addMs)
            return ExchangeKind::StepTest;
        return ExchangeKind::Write;
    }
    if (function == 3) {
        // Function 3 reads registers. The reply is 5 framing bytes plus 2 per register, so 7, 25
        // and 405 are reads of 1, 10 and 200 registers; any other length is Other.
        switch (bytesAwaited) {
        case 7: return ExchangeKind::OneRegister;
        case 25: return ExchangeKind::TenRegisters;
        case 405: return ExchangeKind::Capture;
        default: break;
        }
    }
    return ExchangeKind::Other;
}

QString ExchangeKinds::name(ExchangeKind kind)
{
    switch (kind) {
    case ExchangeKind::OneRegister: return QStringLiteral("1 register");
    case ExchangeKind::TenRegisters: return QStringLiteral("10 registers");
    case ExchangeKind::Capture: return QStringLiteral("200 registers");
    case ExchangeKind::Write: return QStringLiteral("write");
    case ExchangeKind::StepTest: return QStringLiteral("step test");
    case ExchangeKind::DriveWork: return QStringLiteral("EEPROM save, log clear");
    case ExchangeKind::Other: return QStringLiteral("other");
    }
    return QString();
}

QString ExchangeKinds::key(ExchangeKind kind)
{
    switch (kind) {
    case ExchangeKind::OneRegister: return QStringLiteral("oneRegister");
    case ExchangeKind::TenRegisters: return QStringLiteral("tenRegisters");
    case ExchangeKind::Capture: return QStringLiteral("capture200");
    case ExchangeKind::Write: return QStringLiteral("write");
    case ExchangeKind::StepTest: return QStringLiteral("stepTest");
    case ExchangeKind::DriveWork: return QStringLiteral("eepromSaveOrLogClear");
    case ExchangeKind::Other: return QStringLiteral("other");
    }
    return QString();
}
