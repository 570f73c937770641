/*
 * Keeps the line's running figures as a LinkTrace: each attempt report updates counts, faults, the
 * reply-time histogram, per-kind latency and a 100-exchange ring of retries. Requests, replies,
 * notes and port events go to the recent frames. A request refused before sending makes the
 * following gaveUp count nothing. figures() returns a copy with the percentiles worked out at that
 * moment.
 */
#include "link/LinkHealth.h"

#include "link/Clock.h"
#include "link/SerialPort.h"

double LinkFigures::recentRetryRate() const
{
    return recentExchanges > 0 ? double(recentRetries) / double(recentExchanges) : 0.0;
}

bool LinkFigures::retriesHigh() const
{
    // 20 exchanges with one retry give 0.05 and count as high; below 20 exchanges the rate is
    // never judged.
    return recentExchanges >= LinkHealth::fewestExchangesToJudge && recentRetryRate() > LinkHealth::highRetryRate;
}

LinkHealth::LinkHealth(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
}

void LinkHealth::followPort(SerialPort &port)
{
    connect(&port, &SerialPort::openChanged, this, [this, &port](bool open) {
        if (open) {
            // restart runs before the new device and time are set, so it carries the old ones over
            // only for this moment.
            restart();
            m_figures.device = port.device();
            m_figures.openedAt = QDateTime::currentDateTime();
        }
        // portOpen follows both opening and closing; a close keeps the figures and their opening
        // time.
        m_figures.portOpen = open;
        m_frames.addNote(m_clock.nowUs(), QStringLiteral("%1 %2").arg(port.device(), open ? QStringLiteral("opened at 38400 8N2")
                                                                                          : QStringLiteral("closed")));
        emit changed();
    });
    connect(&port, &SerialPort::vanished, this, [this, &port] {
        // A vanished port is only noted; the figures stay as they are.
        m_frames.addNote(m_clock.nowUs(), QStringLiteral("%1 went away (adapter pulled or device gone)").arg(port.device()));
        emit changed();
    });
}

void LinkHealth::restart()
{
    // Device, opening time and open state survive a reset; every count, the ring and the not-sent
    // flag start afresh, while m_frames keeps its contents.
    const QString device = m_figures.device;
    const QDateTime openedAt = m_figures.openedAt;
    const bool open = m_figures.portOpen;
    m_figures = LinkFigures {};
    m_figures.device = device;
    m_figures.openedAt = openedAt;
    m_figures.portOpen = open;
    m_replyTimes.clear();
    m_latency.clear();
    m_recent.fill(0);
    m_recentNext = 0;
    m_lastNotSent = false;
    emit changed();
}

LinkFigures LinkHealth::figures() const
{
    LinkFigures figures = m_figures;
    figures.latency = m_latency.figures();
    figures.lookTimes = m_replyTimes.count();
    figures.lookMedianUs = m_replyTimes.percentileUs(0.5);
    figures.lookP99Us = m_replyTimes.percentileUs(0.99);
    figures.lookWorstUs = m_replyTimes.worstUs();
    return figures;
}

void LinkHealth::requestSent(const QByteArray &frame)
{
    m_frames.addFrame(m_clock.nowUs(), RecentFrames::Kind::Request, frame);
}

void LinkHealth::replyTaken(const QByteArray &bytes)
{
    m_frames.addFrame(m_clock.nowUs(), RecentFrames::Kind::Reply, bytes);
}

void LinkHealth::note(const QString &text)
{
    m_frames.addNote(m_clock.nowUs(), text);
}

void LinkHealth::count(const AttemptReport &report)
{
    using Outcome = AttemptReport::Outcome;
    const auto fault = [this](AttemptFault kind) { ++m_figures.faults[size_t(kind)]; };
    switch (report.outcome) {
    case Outcome::Clean:
    case Outcome::NotSent:
        break;
    case Outcome::Late: fault(AttemptFault::Late); break;
    case Outcome::Short:
        // A short reply carrying an exception code counts as an Exception and is tallied by code;
        // otherwise an empty port is NoReply and a partial reply Incomplete.
        if (report.exceptionCode != 0) {
            fault(AttemptFault::Exception);
            ++m_figures.exceptions[report.exceptionCode];
        } else {
            fault(report.bytesWaiting == 0 ? AttemptFault::NoReply : AttemptFault::Incomplete);
        }
        break;
    case Outcome::TooLong: fault(AttemptFault::TooLong); break;
    case Outcome::Damaged: fault(AttemptFault::Damaged); break;
    case Outcome::WrongAddress: fault(AttemptFault::WrongAddress); break;
    case Outcome::WrongEcho: fault(AttemptFault::WrongEcho); break;
    }
}

void LinkHealth::attemptEnded(const AttemptReport &report)
{
    const qint64 now = m_clock.nowUs();
    if (!report.leftInPort.isEmpty())
        m_frames.addFrame(now, RecentFrames::Kind::LeftInPort, report.leftInPort);
    m_frames.addAttempt(now, report);

    // A request refused before the line is no traffic: its give-up follows.
    m_lastNotSent = report.outcome == AttemptReport::Outcome::NotSent;
    // A refused request counts only in notSent, never as an attempt, exchange or retry.
    if (m_lastNotSent) {
        ++m_figures.notSent;
        emit changed();
        return;
    }
    ++m_figures.attempts;
    // The first attempt counts a new exchange, each later one a retry.
    if (report.attempt <= 1)
        ++m_figures.exchanges;
    else
        ++m_figures.retries;
    count(report);
    if (report.replyUs >= 0)
        m_replyTimes.add(report.replyUs);
    // Only a reply that passed its checks is the drive's answer; noise and
    // another sender's bytes say nothing of its latency.
    const bool answered = report.outcome == AttemptReport::Outcome::Clean || report.outcome == AttemptReport::Outcome::Late;
    if (answered && report.turnaroundUs >= 0 && report.completeUs >= 0)
        m_latency.add(report.kind, report.turnaroundUs, report.completeUs);
    // Only a Clean attempt closes its exchange in the recent window here: clean at attempt 3
    // records 2 retries; gaveUp closes an exchange whose attempts are spent.
    if (report.outcome == AttemptReport::Outcome::Clean)
        exchangeEnded(report.attempt - 1);
    emit changed();
}

void LinkHealth::gaveUp(int attempts)
{
    m_frames.addGaveUp(m_clock.nowUs(), attempts);
    // The give-up after a refused request is recorded among the frames but counted nowhere, and it
    // emits no signal, as attemptEnded already did.
    if (m_lastNotSent) {
        m_lastNotSent = false;
        return;
    }
    ++m_figures.giveUps;
    exchangeEnded(attempts - 1);
    emit changed();
}

void LinkHealth::exchangeEnded(int retries)
{
    // Once 100 exchanges are held, the slot about to be overwritten is the oldest, so its retries
    // leave the sum before the new ones join.
    if (m_figures.recentExchanges == recentWindow)
        m_figures.recentRetries -= m_recent[size_t(m_recentNext)];
    else
        ++m_figures.recentExchanges;
    // Clamped to 0..255 to fit the byte slot.
    const quint8 kept = quint8(qBound(0, retries, 255));
    m_recent[size_t(m_recentNext)] = kept;
    m_figures.recentRetries += kept;
    m_recentNext = (m_recentNext + 1) % recentWindow;
}
