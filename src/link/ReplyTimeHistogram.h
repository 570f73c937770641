#pragma once

#include <QtGlobal>

#include <array>

// Reply times in a fixed set of bins, so that a port open for days keeps its
// median and 99th percentile in a few kilobytes: 0.1 ms bins up to 100 ms
// (the replies of every exchange but the slowest), 1 ms bins up to 3 s, and
// the worst time kept exactly. A time falls into the bin whose upper edge is
// the next multiple of the bin's width at or above it, and a percentile is
// that edge, never more than the worst time: like the times themselves, an
// upper bound, exact for times on the bins' grid.
class ReplyTimeHistogram {
public:
    void add(qint64 us);
    void clear();

    qint64 count() const { return m_count; }
    qint64 worstUs() const { return m_worstUs; }
    // Nearest rank: the least time that at least fraction p of the replies
    // took no longer than (within a bin). -1 without replies.
    qint64 percentileUs(double p) const;

private:
    static constexpr qint64 fineBinUs = 100;
    static constexpr qint64 fineEndUs = 100'000;
    static constexpr qint64 coarseBinUs = 1000;
    static constexpr qint64 coarseEndUs = 3'000'000;
    static constexpr int fineBins = int(fineEndUs / fineBinUs) + 1; // edges 0, 0.1 ms ... 100 ms
    static constexpr int binCount = fineBins + int((coarseEndUs - fineEndUs) / coarseBinUs) + 1; // + overflow

    static int binOf(qint64 us);
    static qint64 upperEdgeUs(int bin);

    std::array<quint32, binCount> m_bins {};
    qint64 m_count = 0;
    qint64 m_worstUs = -1;
};
