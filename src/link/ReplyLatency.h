#pragma once

#include "link/ExchangeKind.h"
#include "link/LatencyHistogram.h"

#include <array>
#include <memory>
#include <vector>

// Median, 99th percentile and worst of a set of times, in microseconds; -1
// while there are none.
struct LatencySpread {
    qint64 count = 0;
    qint64 medianUs = -1;
    qint64 p99Us = -1;
    qint64 worstUs = -1;
};

// The drive's reply latency for one kind of exchange: its turnaround (the
// first reply byte after the last request byte left the wire, the bytes' wire
// time taken off) and the complete reply (the last request byte written to
// the last reply byte in), since the port opened and over the last 100
// replies of that kind.
struct KindLatency {
    ExchangeKind kind = ExchangeKind::Other;
    LatencySpread turnaround;
    LatencySpread complete;
    LatencySpread recentTurnaround;
    LatencySpread recentComplete;
};

// Keeps those figures for every kind of exchange that has had a reply; a kind
// takes its few kilobytes with its first reply.
class ReplyLatency {
public:
    static constexpr int recentWindow = 100;

    ReplyLatency();
    ~ReplyLatency();

    void add(ExchangeKind kind, qint64 turnaroundUs, qint64 completeUs);
    void clear();
    // Kinds with replies, in the order of ExchangeKind.
    std::vector<KindLatency> figures() const;

private:
    struct Kind;
    std::array<std::unique_ptr<Kind>, exchangeKindCount> m_kinds;
};
