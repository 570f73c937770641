#pragma once

#include <QtGlobal>

#include <array>

// Latencies since the port opened in a fixed few kilobytes, each within a
// fraction of a byte time: times below 256 us to the microsecond, longer ones
// in bins no wider than 1/128 of the time (16 us at 2 ms, 78 us at 10 ms, a
// quarter of the 286 us a byte takes at 38400 bit/s). A percentile is the
// upper edge of its bin, never more than the worst time, which is exact.
class LatencyHistogram {
public:
    void add(qint64 us);
    void clear();

    qint64 count() const { return m_count; }
    qint64 worstUs() const { return m_worstUs; }
    // Nearest rank: the least time that at least fraction p of the samples
    // took no longer than (within a bin). -1 without samples.
    qint64 percentileUs(double p) const;

private:
    static constexpr int subBinBits = 7;                 // 128 bins per doubling
    static constexpr int exactBelow = 2 << subBinBits;   // 256 us
    static constexpr int largestShift = 24;              // up to 2^32 us, over an hour
    static constexpr int binCount = exactBelow + largestShift * (1 << subBinBits);

    static int binOf(qint64 us);
    static qint64 upperEdgeUs(int bin);

    std::array<quint32, binCount> m_bins {};
    qint64 m_count = 0;
    qint64 m_worstUs = -1;
};
