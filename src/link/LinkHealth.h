#pragma once

#include "link/LinkTrace.h"
#include "link/RecentFrames.h"
#include "link/ReplyLatency.h"
#include "link/ReplyTimeHistogram.h"

#include <QDateTime>
#include <QObject>

#include <array>
#include <map>
#include <vector>

class Clock;
class SerialPort;

// The kinds of failed attempt the figures count.
enum class AttemptFault { NoReply, Incomplete, TooLong, Late, Damaged, WrongAddress, WrongEcho, Exception };
inline constexpr int attemptFaultCount = 8;

// How the line has behaved since the port opened.
struct LinkFigures {
    QString device;
    QDateTime openedAt;          // invalid until a port opens in this run
    bool portOpen = false;
    qint64 exchanges = 0;        // transactions that put a request on the line
    qint64 attempts = 0;
    qint64 retries = 0;          // attempts after the first of their exchange
    qint64 giveUps = 0;
    qint64 notSent = 0;          // requests refused before the line (a value no register holds)
    std::array<qint64, attemptFaultCount> faults {}; // failed attempts by kind
    std::map<quint8, qint64> exceptions;          // exception replies by code
    // The drive's reply latency by kind of exchange, from the times its
    // bytes arrived: what a service engineer reads about the drive.
    std::vector<KindLatency> latency;
    // The tool's own schedule: from the last request byte to the look that
    // found the whole reply. It shows what the documented waits allow (8 ms
    // for one register at best), not how fast the drive was.
    qint64 lookTimes = 0;        // replies found by a look
    qint64 lookMedianUs = -1;
    qint64 lookP99Us = -1;
    qint64 lookWorstUs = -1;
    int recentExchanges = 0;     // of the last 100, or fewer since the port opened
    int recentRetries = 0;

    qint64 faultCount(AttemptFault kind) const { return faults[size_t(kind)]; }
    // Retries per exchange over the recent exchanges.
    double recentRetryRate() const;
    // More than 1 % retries over the last 100 exchanges: a cable or adapter
    // problem shows here long before the first give-up. Not before 20
    // exchanges since the port opened: one retry among the first ten is noise.
    bool retriesHigh() const;
};

// Keeps the line's running figures and its recent frames, whether or not a
// trace file was asked for. The link tells it everything it tells a trace;
// it starts its figures afresh whenever the port opens.
class LinkHealth final : public QObject, public LinkTrace {
    Q_OBJECT
public:
    static constexpr int recentWindow = 100;
    static constexpr double highRetryRate = 0.01;
    static constexpr int fewestExchangesToJudge = 20;

    explicit LinkHealth(Clock &clock, QObject *parent = nullptr);

    // Figures restart when the port opens; its opening, closing and
    // vanishing are noted among the recent frames.
    void followPort(SerialPort &port);

    LinkFigures figures() const;
    // figures().retriesHigh() without working out every percentile.
    bool retriesHigh() const { return m_figures.retriesHigh(); }
    const RecentFrames &recentFrames() const { return m_frames; }
    Clock &clock() const { return m_clock; }
    // Figures afresh; the recent frames stay. The user's reset (Com Config,
    // tunevo-cli probe --stats --reset) and every opening of the port.
    void restart();

    void requestSent(const QByteArray &frame) override;
    void replyTaken(const QByteArray &bytes) override;
    void attemptEnded(const AttemptReport &report) override;
    void gaveUp(int attempts) override;
    void note(const QString &text) override;

signals:
    // After every attempt, give-up and port event.
    void changed();

private:
    void exchangeEnded(int retries);
    void count(const AttemptReport &report);

    Clock &m_clock;
    LinkFigures m_figures;
    ReplyTimeHistogram m_replyTimes;
    ReplyLatency m_latency;
    std::array<quint8, recentWindow> m_recent {}; // retries of each recent exchange
    int m_recentNext = 0;
    bool m_lastNotSent = false;
    RecentFrames m_frames;
};
