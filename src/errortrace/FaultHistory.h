#pragma once

#include "errortrace/FaultKind.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <array>
#include <optional>

// One record of the drive's fault history: a 16-bit register of which only
// the low byte means anything.
struct FaultRecord {
    quint16 word = 0;

    bool has(FaultKind kind) const;
    // The kinds recorded, in bit order.
    QList<FaultKind> faults() const;
    QStringList faultNames() const;
};

// The drive's last ten fault records, registers 16 to 25, the most recent first.
class FaultHistory {
public:
    static constexpr int recordCount = 10;
    static constexpr int firstRegister = 16;

    FaultHistory() = default;
    explicit FaultHistory(const std::array<quint16, recordCount> &words);

    // From a checked reply to the ten-register read (25 bytes: address,
    // function, count, ten words, checksum); nothing from a shorter one.
    static std::optional<FaultHistory> fromReply(const QByteArray &rxFrame);

    const FaultRecord &record(int k) const { return m_records.at(k); }
    const std::array<FaultRecord, recordCount> &records() const { return m_records; }
    // No record holds a fault kind the system knows.
    bool isClear() const;

private:
    std::array<FaultRecord, recordCount> m_records {};
};
