/*
 * Puts reply bytes at absolute instants and delays a whole reply while the transmitter is still
 * sending the previous one.
 */
#include "ReplyLine.h"

#include "ReplyPlan.h"
#include "WireTiming.h"

QList<ReplyLine::TimedByte> ReplyLine::place(const ReplyPlan &plan, qint64 requestEndUs)
{
    const QByteArray bytes = plan.bytes();
    const QList<qint64> arrivals = plan.arrivalTimesUs();
    QList<TimedByte> placed;
    if (bytes.isEmpty())
        return placed;
    // The first byte starts one byte time before it arrives. If the line is free only at 1000 us
    // and the start is at 900 us, every byte moves 100 us later.
    const qint64 startUs = requestEndUs + arrivals.first() - WireTiming::bytesTimeUs(1);
    const qint64 shiftUs = qMax<qint64>(0, m_freeUs - startUs);
    for (int i = 0; i < bytes.size(); ++i)
        placed.append({requestEndUs + arrivals[i] + shiftUs, bytes[i]});
    // The line is busy until the last byte has fully arrived.
    m_freeUs = placed.last().atUs;
    return placed;
}
