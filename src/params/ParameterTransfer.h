#pragma once

#include "link/Transaction.h"
#include "params/ParameterSet.h"

#include <QCoroTask>
#include <QList>
#include <functional>

class DriveLink;

// Moves the whole parameter set between the parameter window and the drive.
// Every exchange goes through the drive link; results come back as copies, so
// a caller that went away meanwhile is never written to.
class ParameterTransfer {
public:
    struct ReadOutcome {
        ParameterValues values {};
        std::array<quint16, parameterCount> words {}; // register words of the rows read
        std::array<bool, parameterCount> wasRead {};  // rows whose register was read
        bool abandoned = false;
        bool portClosed = false; // the port closed: the read ended there
        int retryCount = 0;      // failed transactions the read spent
    };
    struct WriteOutcome {
        QList<int> rowsNotTaken; // rows whose write gave up, in parameterSet order
        int rowsDone = 0;        // writes that ended (taken or given up) before the port closed
        bool portClosed = false; // the port closed: no further write was sent
        bool allWritten() const { return rowsNotTaken.isEmpty() && !portClosed; }
    };
    struct EepromOutcome {
        bool abandoned = false;
        bool portClosed = false;
        int retryCount = 0;
    };

    // The transfer belongs to the port session of its first request: once
    // that session ends, none of its requests goes out any more and a running
    // sequence ends at once.
    explicit ParameterTransfer(DriveLink &link);

    // A caller that says itself what a port close left undone: the exchange
    // the close ended shows no message of its own.
    void setOwnPortCloseMessage() { m_reportPortClose = false; }

    // Called after each register of a full read or write with the rows done
    // so far, for a progress display.
    void setProgress(std::function<void(int rowsDone)> progress) { m_progress = std::move(progress); }

    // Reads the 21 registers in parameterSet order. One budget of 11 failed
    // transactions serves the whole read; the 12th failure abandons it with
    // the cable message. Rows not reached keep the values passed in.
    QCoro::Task<ReadOutcome> readAllParameters(ParameterValues values);
    // The same exchanges and shared budget for some rows only, in the order
    // given (a check of the registers just written).
    QCoro::Task<ReadOutcome> readParameters(QList<int> rows, ParameterValues values);

    // Writes the 21 values, 50 ms apart; a failed write does not stop the
    // sequence. True when every write succeeded. Values that do not fit a
    // register must be refused before (rowsThatDoNotFit).
    QCoro::Task<bool> writeAllParameters(ParameterValues values);
    QCoro::Task<bool> writeDefaults();
    // The same, naming the rows the drive did not take.
    QCoro::Task<WriteOutcome> writeParameters(ParameterValues values);
    QCoro::Task<WriteOutcome> writeDefaultParameters();
    // Writes the values of some rows only, in the order given, with the same
    // 50 ms between writes and none after the last.
    QCoro::Task<WriteOutcome> writeParameters(QList<int> rows, ParameterValues values);

    // Writes 1 to register 12, which makes the drive copy its RAM parameters
    // to EEPROM; up to 12 attempts of at least 1.5 s each.
    QCoro::Task<EepromOutcome> saveToEeprom();

    // Rows whose value does not round into 0-65535 after scaling.
    static QList<int> rowsThatDoNotFit(const ParameterValues &values);
    // Rows 0-20, in parameterSet order.
    static QList<int> allRows();

private:
    void reportProgress(int rowsDone) const
    {
        if (m_progress)
            m_progress(rowsDone);
    }

    TransactionSpec inSession(TransactionSpec request) const;

    DriveLink &m_link;
    mutable std::optional<quint64> m_session; // taken at the first request
    bool m_reportPortClose = true;
    std::function<void(int)> m_progress;
};
