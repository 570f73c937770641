/*
 * Turns LinkFigures into readable lines: lines() gives every figure and summary() a few for a
 * small space. Both share the helpers for percentages, plurals and milliseconds. The fault names
 * here are also the JSON keys, so renaming one changes what scripts read. Exception lines take
 * their meaning from ModbusException, and latency lines take their labels from ExchangeKinds.
 */
#include "link/LinkFiguresText.h"

#include "link/ModbusException.h"

namespace {
// A share of 0.02 gives "2.0 %".
QString percent(double share)
{
    return QString::number(share * 100.0, 'f', 1) + QStringLiteral(" %");
}

// Only exactly 1 takes the singular: 0 replies, 1 reply, 2 replies.
QString plural(qint64 n, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}
} // namespace

QString LinkFiguresText::faultName(AttemptFault kind)
{
    switch (kind) {
    case AttemptFault::NoReply: return QStringLiteral("no reply");
    case AttemptFault::Incomplete: return QStringLiteral("incomplete reply");
    case AttemptFault::TooLong: return QStringLiteral("too many bytes");
    case AttemptFault::Late: return QStringLiteral("late");
    case AttemptFault::Damaged: return QStringLiteral("damaged");
    case AttemptFault::WrongAddress: return QStringLiteral("wrong address");
    case AttemptFault::WrongEcho: return QStringLiteral("wrong echo");
    case AttemptFault::Exception: return QStringLiteral("exception");
    }
    return QString();
}

// 8100 us gives "8.1 ms"; preciseMilliseconds below gives 1520 us as "1.52 ms".
QString LinkFiguresText::milliseconds(qint64 us)
{
    return QString::number(double(us) / 1000.0, 'f', 1) + QStringLiteral(" ms");
}

QString LinkFiguresText::preciseMilliseconds(qint64 us)
{
    return QString::number(double(us) / 1000.0, 'f', 2) + QStringLiteral(" ms");
}

QString LinkFiguresText::spread(const QString &name, const LatencySpread &s, bool withWorst)
{
    QString text = QStringLiteral("%1 median %2, 99 % %3").arg(name, preciseMilliseconds(s.medianUs), preciseMilliseconds(s.p99Us));
    if (withWorst)
        text += QStringLiteral(", worst %1").arg(preciseMilliseconds(s.worstUs));
    return text;
}

QString LinkFiguresText::highRetriesWarning(const LinkFigures &figures)
{
    // The rate is retries per exchange over the recent window, the same figure retriesHigh judges.
    return QStringLiteral("Retries passed 1 % of the last %1 exchanges (%2): check the cable, the adapter and its latency.")
        .arg(figures.recentExchanges)
        .arg(percent(figures.recentRetryRate()));
}

QStringList LinkFiguresText::lines(const LinkFigures &f)
{
    QStringList lines;
    // Without a port opened in this run the figures can still hold exchanges; only when there are
    // none does the text stop after this line.
    if (!f.openedAt.isValid()) {
        lines << QStringLiteral("No port has been opened in this run.");
        if (f.exchanges == 0)
            return lines;
    } else {
        // The middle words tell an open port from a closed one whose figures still date from its
        // opening.
        lines << QStringLiteral("Port %1, %2 %3")
                     .arg(f.device.isEmpty() ? QStringLiteral("(no device)") : f.device,
                          f.portOpen ? QStringLiteral("open since") : QStringLiteral("closed; figures since it opened at"),
                          f.openedAt.toString(Qt::ISODate));
    }
    // Guarded against zero exchanges; one exchange can have several retries, so the share may pass
    // 100 %.
    const double retryShare = f.exchanges > 0 ? double(f.retries) / double(f.exchanges) : 0.0;
    lines << QStringLiteral("Exchanges: %1; attempts: %2; retries: %3 (%4 of the exchanges); give-ups: %5")
                 .arg(f.exchanges).arg(f.attempts).arg(f.retries).arg(percent(retryShare)).arg(f.giveUps);
    // Only fault kinds with a nonzero count are listed; with none at all the line says "none".
    QStringList faults;
    for (int kind = 0; kind < attemptFaultCount; ++kind) {
        if (f.faults[size_t(kind)] > 0)
            faults << QStringLiteral("%1 %2").arg(faultName(AttemptFault(kind))).arg(f.faults[size_t(kind)]);
    }
    lines << QStringLiteral("Failed attempts: %1").arg(faults.isEmpty() ? QStringLiteral("none") : faults.join(QStringLiteral(", ")));
    // One line per exception code, in ascending code order since the map is sorted, with the code
    // as two hex digits.
    for (const auto &[code, count] : f.exceptions)
        lines << QStringLiteral("  exception %1 (%2): %3")
                     .arg(int(code), 2, 16, QLatin1Char('0'))
                     .arg(ModbusException::meaning(code))
                     .arg(count);
    if (f.notSent > 0)
        lines << QStringLiteral("Refused before the line (a value no register holds): %1").arg(f.notSent);
    // Each kind gets two lines: one since the port opened, with the worst time, and one over its
    // recent replies, without it.
    if (f.latency.empty()) {
        lines << QStringLiteral("Drive latency: no complete reply yet");
    } else {
        lines << QStringLiteral("Drive latency by kind of exchange, from the times the reply bytes arrived")
              << QStringLiteral("(turnaround: the last request byte off the wire to the first reply byte, both bytes' wire time taken off;")
              << QStringLiteral("complete: the last request byte written to the last reply byte in):");
        for (const KindLatency &kind : f.latency) {
            const QString name = ExchangeKinds::name(kind.kind);
            lines << QStringLiteral("  %1 since the port opened (%2): %3; %4")
                         .arg(name, plural(kind.turnaround.count, "reply", "replies"),
                              spread(QStringLiteral("turnaround"), kind.turnaround, true),
                              spread(QStringLiteral("complete"), kind.complete, true));
            lines << QStringLiteral("  %1, last %2: %3; %4")
                         .arg(name, plural(kind.recentTurnaround.count, "reply", "replies"),
                              spread(QStringLiteral("turnaround"), kind.recentTurnaround, false),
                              spread(QStringLiteral("complete"), kind.recentComplete, false));
        }
    }
    // The tool's own reply-finding times appear only once a look has found a whole reply.
    if (f.lookTimes > 0)
        lines << QStringLiteral("The tool's looks (its documented waits, not the drive): the whole reply found "
                                "median %1, 99th percentile %2, worst %3 after the last request byte (%4)")
                     .arg(milliseconds(f.lookMedianUs), milliseconds(f.lookP99Us), milliseconds(f.lookWorstUs),
                          plural(f.lookTimes, "reply", "replies"));
    // The recent-window line is always shown; with no exchanges its rate reads 0.0 %.
    lines << QStringLiteral("Last %1: %2 (%3)")
                 .arg(plural(f.recentExchanges, "exchange", "exchanges"), plural(f.recentRetries, "retry", "retries"),
                      percent(f.recentRetryRate()));
    // Added only under retriesHigh's rule: at least 20 recent exchanges and more than 1 % retries.
    if (f.retriesHigh())
        lines << highRetriesWarning(f);
    return lines;
}

QStringList LinkFiguresText::summary(const LinkFigures &f)
{
    // With no port opened and no exchanges, the summary is a single line.
    if (!f.openedAt.isValid() && f.exchanges == 0)
        return {QStringLiteral("Line: no exchanges yet")};
    QStringList lines;
    lines << QStringLiteral("Line: %1").arg(plural(f.exchanges, "exchange", "exchanges"));
    lines << QStringLiteral("%1, %2").arg(plural(f.retries, "retry", "retries"), plural(f.giveUps, "give-up", "give-ups"));
    // The most frequent kind over the last 100 replies, one register first.
    const KindLatency *shown = nullptr;
    // The loop keeps the kind with the most recent replies, the earlier one on a tie, but One
    // register ends the search wherever it stands: with 5 recent one-register replies and 90
    // capture replies, one register is shown.
    for (const KindLatency &kind : f.latency) {
        if (!shown || kind.recentTurnaround.count > shown->recentTurnaround.count)
            shown = &kind;
        if (kind.kind == ExchangeKind::OneRegister) {
            shown = &kind;
            break;
        }
    }
    // Without latency figures the summary keeps just its two count lines.
    if (shown) {
        lines << QStringLiteral("%1: turnaround %2").arg(ExchangeKinds::name(shown->kind),
                                                         preciseMilliseconds(shown->recentTurnaround.medianUs));
        lines << QStringLiteral("reply %1, 99 % %2").arg(preciseMilliseconds(shown->recentComplete.medianUs),
                                                         preciseMilliseconds(shown->recentComplete.p99Us));
    }
    return lines;
}
