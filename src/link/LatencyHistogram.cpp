/*
 * Counts latencies into a fixed array of bins, exact below 256 us and logarithmic above. A
 * percentile comes from a cumulative walk over the bins, while the worst time is kept exactly
 * beside them.
 */
#include "link/LatencyHistogram.h"

#include <bit>
#include <cmath>
#include <limits>

int LatencyHistogram::binOf(qint64 us)
{
    if (us < exactBelow)
        return int(qMax<qint64>(us, 0));
    // Bin width 2^shift keeps 128 to 255 steps of it in the time.
    const int shift = std::bit_width(quint64(us)) - 1 - subBinBits;
    // Times from 2^32 us up all share the last bin.
    if (shift > largestShift)
        return binCount - 1;
    const int step = int(us >> shift); // 128 ... 255
    return exactBelow + (shift - 1) * (1 << subBinBits) + (step - (1 << subBinBits));
}

qint64 LatencyHistogram::upperEdgeUs(int bin)
{
    if (bin < exactBelow)
        return bin;
    const int above = bin - exactBelow;
    const int shift = above / (1 << subBinBits) + 1;
    const qint64 step = (1 << subBinBits) + above % (1 << subBinBits);
    return ((step + 1) << shift) - 1;
}

void LatencyHistogram::add(qint64 us)
{
    us = qMax<qint64>(us, 0);
    quint32 &bin = m_bins[size_t(binOf(us))];
    if (bin < std::numeric_limits<quint32>::max())
        ++bin;
    ++m_count;
    m_worstUs = qMax(m_worstUs, us);
}

void LatencyHistogram::clear()
{
    m_bins.fill(0);
    m_count = 0;
    m_worstUs = -1;
}

qint64 LatencyHistogram::percentileUs(double p) const
{
    if (m_count == 0)
        return -1;
    // Nearest rank, clamped to 1..count: 200 samples at p = 0.99 give rank 198, and the first bin
    // whose running total reaches 198 is the answer.
    const qint64 rank = qBound<qint64>(1, qint64(std::ceil(p * double(m_count))), m_count);
    qint64 seen = 0;
    for (int bin = 0; bin < binCount; ++bin) {
        seen += m_bins[size_t(bin)];
        if (seen >= rank)
            return qMin(upperEdgeUs(bin), m_worstUs);
    }
    return m_worstUs;
}
