/*
 * Decodes the ten fault-history words from a read reply into records, and tells which known fault
 * kinds each record holds by testing bits listed in the FaultKinds table.
 */
#include "errortrace/FaultHistory.h"

bool FaultRecord::has(FaultKind kind) const
{
    // Only the low byte is tested; for example, word 0x0005 has bits 0 and 2 set, which gives
    // OverCurrent and UnderVoltage.
    return (word & 0xFF) & (1u << FaultKinds::info(kind).bit);
}

QList<FaultKind> FaultRecord::faults() const
{
    QList<FaultKind> kinds;
    for (const FaultKindInfo &entry : FaultKinds::all()) {
        if (has(entry.kind))
            kinds << entry.kind;
    }
    return kinds;
}

QStringList FaultRecord::faultNames() const
{
    QStringList names;
    for (FaultKind kind : faults())
        names << FaultKinds::info(kind).name;
    return names;
}

FaultHistory::FaultHistory(const std::array<quint16, recordCount> &words)
{
    for (int k = 0; k < recordCount; ++k)
        m_records[k].word = words[k];
}

std::optional<FaultHistory> FaultHistory::fromReply(const QByteArray &rxFrame)
{
    if (rxFrame.size() < 3 + 2 * recordCount + 2)
        return std::nullopt;
    std::array<quint16, recordCount> words {};
    for (int k = 0; k < recordCount; ++k)
        words[k] = quint16(quint8(rxFrame[3 + 2 * k]) << 8 | quint8(rxFrame[4 + 2 * k]));
    return FaultHistory(words);
}

bool FaultHistory::isClear() const
{
    for (const FaultRecord &record : m_records) {
        // Unknown bits count for nothing, so a word such as 0x01A0, with only bits 5 and 7 and a
        // high-byte bit set, still counts as clear.
        if (!record.faults().isEmpty())
            return false;
    }
    return true;
}
