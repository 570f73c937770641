#pragma once

#include "link/Messages.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>

// Reply wait in milliseconds: rxExpectedLen * multiplier / baudKilo + addMs,
// divisions dropping the remainder. The variants of the system are below.
struct ReplyWait {
    int multiplier = 10;
    int addMs = 5;
    bool none = false;

    static ReplyWait standard() { return {10, 5, false}; }   // 7 ms for one register at 38400
    static ReplyWait shortPass() { return {1, 1, false}; }   // rxExpectedLen / baudKilo + 1
    static ReplyWait longStep() { return {10, 500, false}; } // current-loop step test
    static ReplyWait clearLog() { return {25, 5, false}; }   // clearing the error log
    static ReplyWait noWait() { return {0, 0, true}; }       // the drive probe
};

// Failed attempts that may still be repeated. A transaction gives up at the
// failure that finds the budget spent; one budget can be shared by several
// transactions (the full parameter read tolerates 11 failures in all).
struct RetryBudget {
    int maxRetries = 3;
    int used = 0;
};

// One request and the handling of its reply, repeated until an attempt
// succeeds or the attempts run out. Every window states its numbers here.
struct TransactionSpec {
    quint8 address = 1;
    quint8 function = 3;
    float reg = 0;
    float quantity = 1;          // register count for a read, value for a write
    // When set, asked before every attempt for the value to send: a slider's
    // write takes the value the slider shows at that moment.
    std::function<float()> quantitySource;

    int attempts = 4;            // used when no shared budget is given
    RetryBudget *budget = nullptr;

    ReplyWait wait = ReplyWait::standard();
    int fixedBeforeReceiveMs = 0; // after the reply wait, before the reply is taken
    int fixedAfterReceiveMs = 0;  // after the reply is taken, success or not
    bool waitAgainOnSuccess = true;
    std::optional<ReplyWait> successWait; // the wait after a success, when it differs from `wait`

    QString busyStatus;          // empty: the status panel is left alone
    QString doneStatus;
    QString giveUpText;          // empty: no message when the attempts are spent
    QString giveUpTitle;
    MessageIcon giveUpIcon = MessageIcon::None;
    bool idleOnGiveUp = true;    // linkIdle := true when giving up

    // The port session the request belongs to (DriveLink::session()); unset:
    // the session current when transact() is called. Once that session has
    // ended (the port closed or opened again) the transaction ends at once:
    // no further attempt and no byte of it on a port opened later.
    std::optional<quint64> session;
    // Whether a transaction ended by the port's close shows giveUpText; an
    // operation that says itself what it could not do turns this off.
    bool reportPortClose = true;
};

// What the caller takes from a transaction: copies, so a later exchange on
// the line cannot overwrite them.
struct TransactionResult {
    bool ok = false;
    bool rejected = false;       // the request could not be framed (value out of range); nothing was sent
    bool portClosed = false;     // ended because its port session ended
    int attempts = 0;
    quint8 commErrors = 0;       // of the last attempt
    QByteArray rxFrame;
    QVector<float> rxValues;

    // Unsigned value of a one-register read reply (bytes 3 and 4).
    quint16 registerWord() const
    {
        if (rxFrame.size() < 5)
            return 0;
        return quint16(quint8(rxFrame[3]) << 8 | quint8(rxFrame[4]));
    }
};
