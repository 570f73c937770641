/*
 * Collects reply times for each exchange kind in two forms: whole-run figures in a
 * LatencyHistogram and the last recentWindow times exactly in a ring. add() creates a kind's
 * figures on its first reply and feeds all four. figures() reads out each kind that has any,
 * through spreadOf for the histograms and RecentTimes::spread for the rings.
 */
#include "link/ReplyLatency.h"

#include <algorithm>
#include <cmath>

namespace {
// The last `ReplyLatency::recentWindow` times, exact.
class RecentTimes {
public:
    void add(qint64 us)
    {
        // Until the ring is full, slots 0 to m_size-1 hold the times, so spread() can sort just
        // that prefix; after that the oldest slot is overwritten.
        m_times[size_t(m_next)] = us;
        m_next = (m_next + 1) % ReplyLatency::recentWindow;
        m_size = qMin(m_size + 1, ReplyLatency::recentWindow);
    }

    LatencySpread spread() const
    {
        LatencySpread spread;
        spread.count = m_size;
        if (m_size == 0)
            return spread;
        // Sorts a copy, keeping the ring's order for later add() calls.
        std::array<qint64, ReplyLatency::recentWindow> sorted = m_times;
        std::sort(sorted.begin(), sorted.begin() + m_size);
        // Nearest rank as a zero-based index: with 10 times, p 0.99 gives ceil(9.9) = 10, index 9,
        // the worst; p 0.5 with 5 times gives ceil(2.5) = 3, index 2.
        const auto rank = [this](double p) {
            return qBound(1, int(std::ceil(p * m_size)), m_size) - 1;
        };
        spread.medianUs = sorted[size_t(rank(0.5))];
        spread.p99Us = sorted[size_t(rank(0.99))];
        spread.worstUs = sorted[size_t(m_size - 1)];
        return spread;
    }

private:
    std::array<qint64, ReplyLatency::recentWindow> m_times {};
    int m_next = 0;
    int m_size = 0;
};

LatencySpread spreadOf(const LatencyHistogram &histogram)
{
    LatencySpread spread;
    spread.count = histogram.count();
    spread.medianUs = histogram.percentileUs(0.5);
    spread.p99Us = histogram.percentileUs(0.99);
    spread.worstUs = histogram.worstUs();
    return spread;
}
} // namespace

struct ReplyLatency::Kind {
    LatencyHistogram turnaround;
    LatencyHistogram complete;
    RecentTimes recentTurnaround;
    RecentTimes recentComplete;
};

ReplyLatency::ReplyLatency() = default;
ReplyLatency::~ReplyLatency() = default;

void ReplyLatency::add(ExchangeKind kind, qint64 turnaroundUs, qint64 completeUs)
{
    // kind indexes the array, so it must be below exchangeKindCount.
    auto &figures = m_kinds[size_t(kind)];
    if (!figures)
        figures = std::make_unique<Kind>();
    figures->turnaround.add(turnaroundUs);
    figures->complete.add(completeUs);
    figures->recentTurnaround.add(turnaroundUs);
    figures->recentComplete.add(completeUs);
}

void ReplyLatency::clear()
{
    // Freeing the figures rather than zeroing them makes figures() leave a kind out until its next
    // reply.
    for (auto &kind : m_kinds)
        kind.reset();
}

std::vector<KindLatency> ReplyLatency::figures() const
{
    std::vector<KindLatency> all;
    for (int k = 0; k < exchangeKindCount; ++k) {
        const auto &figures = m_kinds[size_t(k)];
        if (!figures)
            continue;
        KindLatency kind;
        kind.kind = ExchangeKind(k);
        kind.turnaround = spreadOf(figures->turnaround);
        kind.complete = spreadOf(figures->complete);
        kind.recentTurnaround = figures->recentTurnaround.spread();
        kind.recentComplete = figures->recentComplete.spread();
        all.push_back(kind);
    }
    return all;
}
