/*
 * Implements get and set on raw registers of the drive at address 1. get prints the word alone for
 * one register; for several, it prints a register-and-word line for each, decoded from the reply
 * frame. set writes one value and reports only whether the drive took it.
 */
#include "cli/RegisterCommands.h"

#include "cli/Console.h"
#include "cli/DriveSession.h"
#include "cli/ResultOutput.h"

namespace {
constexpr quint8 driveAddress = 1;

// Word i sits high byte first at bytes 3 + 2i and 4 + 2i of the reply. For example, bytes 0x01
// then 0x2C give 300.
quint16 unsignedWord(const QByteArray &reply, int index)
{
    return quint16(quint8(reply.at(3 + 2 * index)) << 8 | quint8(reply.at(4 + 2 * index)));
}
} // namespace

QCoro::Task<ExitCode> RegisterCommands::get(DriveSession &session, CliRequest request, Console &console,
                                            ResultOutput &out)
{
    const TransactionResult result
        = co_await session.link().readRegisters(driveAddress, float(request.reg), float(request.count));
    // A size of at least 5 + 2 × count keeps unsignedWord's highest index, 2 × count + 2, inside
    // the frame. For 3 registers that means at least 11 bytes, highest index 8.
    if (!result.ok || result.rxFrame.size() < 5 + 2 * request.count) {
        console.message(QStringLiteral("tunevo-cli: register %1 could not be read").arg(request.reg));
        co_return ExitCode::Communication;
    }
    if (request.count == 1) {
        out.line(QString::number(result.registerWord()));
        co_return ExitCode::Ok;
    }
    QString lines;
    for (int i = 0; i < request.count; ++i)
        lines += QStringLiteral("%1 %2\n").arg(request.reg + i).arg(unsignedWord(result.rxFrame, i));
    out.bytes(lines.toUtf8());
    co_return ExitCode::Ok;
}

QCoro::Task<ExitCode> RegisterCommands::set(DriveSession &session, CliRequest request, Console &console)
{
    const TransactionResult result
        = co_await session.link().writeRegister(driveAddress, float(request.reg), float(request.value));
    // Only the transaction's ok flag is checked; the value is not read back.
    if (!result.ok) {
        console.message(QStringLiteral("tunevo-cli: register %1 was not written").arg(request.reg));
        co_return ExitCode::Communication;
    }
    co_return ExitCode::Ok;
}
