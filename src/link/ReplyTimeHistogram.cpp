/*
 * add() files each time into a bin and keeps the count and the worst time. percentileUs() walks
 * the bins in order, summing their counts until it reaches the nearest rank.
 */
#include "link/ReplyTimeHistogram.h"

#include <cmath>
#include <limits>

int ReplyTimeHistogram::binOf(qint64 us)
{
    // Rounds up to the bin's edge: 250 us goes to bin 3 (edge 300), 100,001 us to bin 1001 (edge
    // 101,000), and anything over 3 s to the overflow bin.
    if (us <= fineEndUs)
        return int((qMax<qint64>(us, 0) + fineBinUs - 1) / fineBinUs);
    if (us <= coarseEndUs)
        return fineBins - 1 + int((us - fineEndUs + coarseBinUs - 1) / coarseBinUs);
    return binCount - 1;
}

qint64 ReplyTimeHistogram::upperEdgeUs(int bin)
{
    if (bin < fineBins)
        return qint64(bin) * fineBinUs;
    return fineEndUs + qint64(bin - fineBins + 1) * coarseBinUs;
}

void ReplyTimeHistogram::add(qint64 us)
{
    us = qMax<qint64>(us, 0);
    quint32 &bin = m_bins[binOf(us)];
    if (bin < std::numeric_limits<quint32>::max())
        ++bin;
    ++m_count;
    m_worstUs = qMax(m_worstUs, us);
}

void ReplyTimeHistogram::clear()
{
    m_bins.fill(0);
    m_count = 0;
    m_worstUs = -1;
}

qint64 ReplyTimeHistogram::percentileUs(double p) const
{
    if (m_count == 0)
        return -1;
    const qint64 rank = qBound<qint64>(1, qint64(std::ceil(p * double(m_count))), m_count);
    qint64 seen = 0;
    for (int bin = 0; bin < binCount; ++bin) {
        seen += m_bins[bin];
        if (seen >= rank)
            return bin == binCount - 1 ? m_worstUs : qMin(upperEdgeUs(bin), m_worstUs);
    }
    return m_worstUs;
}
