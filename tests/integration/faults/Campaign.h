#pragma once

#include "DriveOnLine.h"
#include "LineFault.h"
#include "shell/AppState.h"
#include "tuning/TuningValues.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

// The system's texts, written out as the user sees them.
namespace Said {
inline const QString receiveFault = QStringLiteral("Fail in  reveiving monitor datas \uFF01");
inline const QString receiveFaultTitle = QStringLiteral("Com Error");
inline const QString restart = QStringLiteral("Please check connection and restart\uFF01");
inline const QString restartTitle = QStringLiteral("Com Error\uFF01");
inline const QString cable = QStringLiteral("Please check if the communication cable or the drive is ok\uFF01");
inline const QString cableTitle = QStringLiteral("Com Err\uFF01");
inline const QString busy = QStringLiteral("In Communications Equipment\u2026\u2026");
inline const QString over = QStringLiteral("Communication Over");
inline const QString overWindow = QStringLiteral("Communication Over\uFF01");
} // namespace Said

// The documented outcome of one cell.
struct Expectation {
    // FromRecord: the fault's timing decides each attempt (a split or late
    // reply against the look): the outcome is what the line's records say,
    // and the records must show that every attempt followed the rules.
    enum class Outcome { Success, GiveUp, Either, FromRecord };
    Outcome outcome = Outcome::Success;
    // "Fail in  reveiving monitor datas ！" boxes; -1: any number. With every reply
    // damaged: the most boxes the documented attempts can bring, one per reply.
    int receiveFaults = 0;
    QString why;           // how a cell that is not obvious follows from the documented waits

    // Filled in once the operation has run: exchanges that gave up, and
    // whether the outcome was taken from the records (FromRecord, or a
    // machine too slow for a wait turned a clean reply into a retry).
    int giveUps = 0;
    bool fromRecord = false;

    bool success() const { return outcome == Outcome::Success; }
    bool givesUp() const { return outcome == Outcome::GiveUp; }
};

// Failed expectations of one cell; the cell held when there are none.
struct CellReport {
    QStringList failures;
    void check(bool ok, const QString &what)
    {
        if (!ok)
            failures << what;
    }
    template <typename T>
    void same(const T &seen, const T &expected, const QString &what)
    {
        if (!(seen == expected))
            failures << QStringLiteral("%1: saw %2, expected %3").arg(what, describe(seen), describe(expected));
    }

private:
    static QString describe(const QString &v) { return QLatin1Char('"') + v + QLatin1Char('"'); }
    static QString describe(const QStringList &v) { return QLatin1Char('[') + v.join(QStringLiteral(" | ")) + QLatin1Char(']'); }
    static QString describe(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
    static QString describe(int v) { return QString::number(v); }
    static QString describe(quint16 v) { return QString::number(v); }
    static QString describe(const QByteArray &v) { return QString::fromUtf8(v); }
};

// One cell: a fresh simulated drive on its own pseudo-terminal, the link on
// the real serial port, and whatever windows the operation opens.
struct Cell {
    explicit Cell(LineFault f) : fault(f) {}
    ~Cell() { closeWindows(); }
    void closeWindows()
    {
        for (const QPointer<QWidget> &window : windows)
            delete window.data();
        windows.clear();
    }

    template <typename W>
    W *keep(W *window)
    {
        windows.push_back(window);
        return window;
    }

    LineFault fault;
    DriveOnLine line;
    // A command line run makes a link of its own: its record is read from
    // its line trace file (cliTracePath()), without the looks' times.
    LineRecord cliRecord;
    QString cliTracePath() const { return scratch.filePath(QStringLiteral("cli.trace")); }
    AppState appState;
    TuningValues tuning;
    std::vector<QPointer<QWidget>> windows;
    QVariantMap seen;      // what the operation observed, for its checks
    QTemporaryDir scratch; // files the operation reads or writes

    std::vector<quint16> ramBefore;
    std::vector<quint16> eepromBefore;
    int requestsBefore = 0;

    // Messages shown since the fault was armed, receiveFrame's own apart.
    QStringList ownMessages() const;
    QStringList ownTitles() const;
    int receiveFaultBoxes() const;
    int messagesBefore = 0;
    int seenReceiveFaults = 0; // shown elsewhere than the message seam (the CLI's standard error)
};

// Runs the event loop until `done` holds or `limitMs` has passed; true if it held.
// `done` is a named function of the caller: a temporary in the awaited call
// would be destroyed twice by this compiler's coroutines (GCC 12).
QCoro::Task<bool> until(const std::function<bool()> &done, int limitMs = 60000);
QCoro::Task<> pause(int ms);

// One row of the campaign.
struct Operation {
    QString name;
    // Exchanges of the operation when all goes well; the port vanishes after
    // the first when there is more than one, else instead of its only reply.
    int exchanges = 1;
    // Replies the operation takes before its own exchanges (a probe).
    int goodRepliesFirst = 0;
    // The most requests allowed: the documented attempts of every exchange.
    int maxRequests = 4;
    // Cells run side by side: the operation mostly waits (the EEPROM save).
    bool concurrentCells = false;
    // The operation is a command line run with a link of its own (Cell::cliRecord).
    bool ownLink = false;
    // The documented outcome per fault; the standard one when not given.
    std::function<Expectation(LineFault)> expect;
    // Before the fault is armed: load the window, read the data the command needs.
    std::function<QCoro::Task<>(Cell &)> setup;
    // The operation itself; completes when it has ended.
    std::function<QCoro::Task<>(Cell &)> act;
    // The outcome the user and the drive see.
    std::function<void(Cell &, const Expectation &, CellReport &)> verify;
    // A register that changed: is it what the operation writes (or the drive's own effect of a command)?
    std::function<bool(Cell &, int reg, quint16 before, quint16 after)> allowedChange;
    // EEPROM registers may change only by a save command.
    bool mayStoreEeprom = false;
};

// The outcome of an exchange with the standard reply wait under each fault.
Expectation standardExpectation(LineFault fault, int attemptsOfFailingExchange);

// Runs every fault of the row (side by side when the operation allows),
// records the cells in the matrix and returns the failures, one line each.
QStringList runRow(const Operation &operation);

// Messages the give-up of `count` exchanges shows.
QStringList repeated(const QString &text, int count);
