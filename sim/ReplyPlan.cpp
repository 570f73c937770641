/*
 * A plain reply is one chunk after the latency. Arrival times walk the chunks, each chunk's
 * silence counted from the end of the one before.
 */
#include "ReplyPlan.h"

#include "WireTiming.h"

ReplyPlan ReplyPlan::reply(const QByteArray &bytes, qint64 latencyUs)
{
    ReplyPlan plan;
    plan.chunks.append({latencyUs, bytes});
    return plan;
}

QByteArray ReplyPlan::bytes() const
{
    QByteArray all;
    for (const auto &chunk : chunks)
        all += chunk.bytes;
    return all;
}

QList<qint64> ReplyPlan::arrivalTimesUs() const
{
    QList<qint64> times;
    qint64 lineFreeUs = 0;
    for (const auto &chunk : chunks) {
        const qint64 startUs = lineFreeUs + chunk.silenceBeforeUs;
        // Byte i of a chunk has fully arrived i byte times after the chunk starts.
        for (int i = 1; i <= chunk.bytes.size(); ++i)
            times.append(startUs + WireTiming::bytesTimeUs(i));
        lineFreeUs = startUs + WireTiming::bytesTimeUs(int(chunk.bytes.size()));
    }
    return times;
}
