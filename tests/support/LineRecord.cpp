/*
 * Records the link's attempts as the link reports them and judges them against the simulated
 * drive's ReplyRecord list. requestSent opens an attempt, and replyLooked, attemptEnded and gaveUp
 * fill in the last one. Every event also passes to the forward trace when one is set. replyFor
 * pairs an attempt with a drive record by its bytes and time window, moving a cursor shared across
 * calls so drive records are matched in order and at most once. fromTraceFile rebuilds attempts
 * from text without times, so those attempts keep sentUs 0 and are only partly judged.
 */
#include "LineRecord.h"

namespace {
QString describe(const LineRecord::Attempt &attempt, int index)
{
    // Attempts are numbered from 1 in messages.
    return QStringLiteral("attempt %1 (%2)").arg(index + 1).arg(QString::fromLatin1(attempt.request.toHex(' ')));
}
} // namespace

void LineRecord::requestSent(const QByteArray &frame)
{
    Attempt attempt;
    attempt.request = frame;
    // Stamped on the same monotonic clock as the drive's record, so the two sets of times compare
    // directly.
    attempt.sentUs = monotonicUs();
    m_attempts.append(attempt);
    if (m_forward)
        m_forward->requestSent(frame);
}

void LineRecord::replyLooked(int bytesWaiting, int bytesAwaited)
{
    if (!m_attempts.isEmpty()) {
        // A look before any request has nowhere to go and is dropped; bytesAwaited keeps the value
        // from the latest look.
        m_attempts.last().looks.append({monotonicUs(), bytesWaiting});
        m_attempts.last().bytesAwaited = bytesAwaited;
    }
    if (m_forward)
        m_forward->replyLooked(bytesWaiting, bytesAwaited);
}

void LineRecord::replyTaken(const QByteArray &bytes)
{
    if (m_forward)
        m_forward->replyTaken(bytes);
}

void LineRecord::attemptEnded(const AttemptReport &report)
{
    // A value that cannot be framed ends its attempt with nothing sent.
    if (report.outcome == AttemptReport::Outcome::NotSent || m_attempts.isEmpty())
        m_attempts.append(Attempt {});
    m_attempts.last().report = report;
    if (m_forward)
        m_forward->attemptEnded(report);
}

void LineRecord::gaveUp(int attempts)
{
    if (!m_attempts.isEmpty())
        m_attempts.last().gaveUp = true;
    if (m_forward)
        m_forward->gaveUp(attempts);
}

void LineRecord::note(const QString &text)
{
    if (m_forward)
        m_forward->note(text);
}

int LineRecord::requests() const
{
    int count = 0;
    for (const Attempt &attempt : m_attempts)
        count += attempt.request.isEmpty() ? 0 : 1;
    return count;
}

int LineRecord::giveUps() const
{
    int count = 0;
    for (const Attempt &attempt : m_attempts)
        count += attempt.gaveUp ? 1 : 0;
    return count;
}

const ReplyRecord *LineRecord::replyFor(const Attempt &attempt, const QList<ReplyRecord> &drive, int *from)
{
    // An untimed attempt (from a trace file) matches any record with the same bytes, whatever its
    // time.
    const bool timed = attempt.sentUs != 0;
    // A timed attempt that never looked has no window to match in, so it gets no record.
    if (attempt.request.isEmpty() || (timed && attempt.looks.isEmpty()))
        return nullptr;
    for (int i = *from; i < drive.size(); ++i) {
        const ReplyRecord &record = drive[i];
        // The window is inclusive at both ends: sent at 1000 µs and first look at 5000 µs, a
        // record that finished reading at 4800 matches, but one at 5200 does not.
        const bool inTime = !timed
            || (record.requestEndUs >= attempt.sentUs && record.requestEndUs <= attempt.looks.first().atUs);
        if (record.request == attempt.request && inTime) {
            *from = i + 1;
            return &record;
        }
    }
    return nullptr;
}

bool LineRecord::succeeded(quint8 function, int reg) const
{
    for (const Attempt &attempt : m_attempts) {
        if (attempt.function() == function && attempt.reg() == reg && attempt.succeeded())
            return true;
    }
    return false;
}

bool LineRecord::gaveUp(quint8 function, int reg) const
{
    for (const Attempt &attempt : m_attempts) {
        if (attempt.function() == function && attempt.reg() == reg && attempt.gaveUp)
            return true;
    }
    return false;
}

int LineRecord::receiveFaultsPossible() const
{
    int count = 0;
    for (const Attempt &attempt : m_attempts) {
        // An attempt without a report counts as clean, so it cannot add a possible fault.
        const auto outcome = attempt.report ? attempt.report->outcome : AttemptReport::Outcome::Clean;
        count += outcome == AttemptReport::Outcome::Damaged || outcome == AttemptReport::Outcome::WrongAddress ? 1 : 0;
    }
    return count;
}

LineRecord LineRecord::fromTraceFile(const QByteArray &text)
{
    static const QList<std::pair<QByteArray, AttemptReport::Outcome>> outcomes {
        {"clean", AttemptReport::Outcome::Clean},       {"late", AttemptReport::Outcome::Late},
        {"short", AttemptReport::Outcome::Short},       {"too long", AttemptReport::Outcome::TooLong},
        {"damaged", AttemptReport::Outcome::Damaged},   {"wrong address", AttemptReport::Outcome::WrongAddress},
        {"wrong echo", AttemptReport::Outcome::WrongEcho}, {"not sent", AttemptReport::Outcome::NotSent},
    };
    LineRecord record;
    // Each line is copied by value because trimmed() replaces it.
    for (QByteArray line : text.split('\n')) {
        // "   12.345 TX 01 03 ...": the time, a blank, the event.
        line = line.trimmed();
        const qsizetype blank = line.indexOf(' ');
        if (blank < 0)
            continue;
        const QByteArray event = line.mid(blank + 1);
        if (event.startsWith("TX ")) {
            Attempt attempt;
            attempt.request = QByteArray::fromHex(event.mid(3));
            record.m_attempts.append(attempt);
        } else if (event.startsWith("attempt ")) {
            const QByteArray said = event.mid(event.indexOf(':') + 2);
            AttemptReport report;
            // The outcome is chosen by prefix; text that matches no entry leaves the report's
            // default outcome.
            for (const auto &[text, outcome] : outcomes) {
                if (said.startsWith(text))
                    report.outcome = outcome;
            }
            // Same rule as attemptEnded: a not-sent or orphan outcome gets an attempt of its own.
            if (report.outcome == AttemptReport::Outcome::NotSent || record.m_attempts.isEmpty())
                record.m_attempts.append(Attempt {});
            record.m_attempts.last().report = report;
        } else if (event.startsWith("gave up") && !record.m_attempts.isEmpty()) {
            record.m_attempts.last().gaveUp = true;
        }
    }
    return record;
}

int LineRecord::timingMisses(const QList<ReplyRecord> &drive) const
{
    int misses = 0;
    int from = 0;
    for (const Attempt &attempt : m_attempts) {
        if (attempt.succeeded() || attempt.request.isEmpty())
            continue;
        const ReplyRecord *reply = replyFor(attempt, drive, &from);
        if (reply) {
            // The drive sent its planned reply untouched, yet the attempt failed, so the link must
            // have looked too early.
            misses += reply->fault == Fault::Kind::None && reply->plannedBytes > 0 ? 1 : 0;
            // A whole reply bent in its content (damaged, foreign, refused, a
            // stray byte after it) that was not all there at the first look
            // failed by the machine's speed, not by what the drive sent; only
            // an attempt with looks on record can show it.
            const bool wholeButWrong = reply->fault == Fault::Kind::Damage || reply->fault == Fault::Kind::ForeignAddress
                || reply->fault == Fault::Kind::Exception || reply->fault == Fault::Kind::StrayByte;
            if (wholeButWrong && attempt.sentUs != 0 && !attempt.looks.isEmpty()) {
                const qint64 completeUs = reply->completeAtUs();
                // A reply that never completed, or completed after the first look, is a timing
                // miss.
                misses += completeUs < 0 || attempt.looks.first().atUs < completeUs ? 1 : 0;
            }
            continue;
        }
        // Never framed: the gaps between its bytes were stretched past the
        // drive's framing silence, which the drive's record shows as bytes dropped.
        for (const ReplyRecord &record : drive) {
            // An untimed attempt takes any record with dropped bytes; with no look, the window
            // stays open to the end.
            const bool during = attempt.sentUs == 0
                || (record.requestEndUs >= attempt.sentUs
                    && (attempt.looks.isEmpty() || record.requestEndUs <= attempt.looks.first().atUs));
            if (record.droppedBytes > 0 && during) {
                ++misses;
                break;
            }
        }
    }
    return misses;
}

int LineRecord::requestsFramed(const QList<ReplyRecord> &drive)
{
    int count = 0;
    for (const ReplyRecord &record : drive)
        count += record.request.isEmpty() ? 0 : 1;
    return count;
}

QStringList LineRecord::brokenRules(const QList<ReplyRecord> &drive) const
{
    QStringList broken;
    int from = 0;
    for (int i = 0; i < m_attempts.size(); ++i) {
        const Attempt &attempt = m_attempts[i];
        if (!attempt.report)
            continue;
        // replyFor is called before the untimed check so the cursor also moves past trace-file
        // attempts and stays aligned.
        const ReplyRecord *reply = replyFor(attempt, drive, &from);
        if (attempt.sentUs == 0)
            continue; // a trace file's attempt: no looks to judge
        const qint64 firstLookUs = attempt.looks.isEmpty() ? -1 : attempt.looks.first().atUs;
        if (attempt.succeeded()) {
            // The first check uses the link's own view of the bytes; the next one uses the drive's
            // write times.
            if (!attempt.wholeAtFirstLook())
                broken << describe(attempt, i) + QStringLiteral(" succeeded without the whole reply at its first look");
            const qint64 completeUs = reply ? reply->completeAtUs() : -1;
            // With no matching record, the reply counts as never written, so a success breaks the
            // rule.
            if (completeUs < 0 || firstLookUs < completeUs)
                broken << describe(attempt, i)
                              + QStringLiteral(" succeeded although the drive had not yet written the whole reply at its first look");
        } else if (reply && reply->fault == Fault::Kind::None && attempt.wholeAtFirstLook()) {
            // A straggler of an earlier reply, written after this request went
            // out, may have mixed with this one.
            bool straggler = false;
            for (const ReplyRecord &other : drive) {
                // Only records listed before this reply can be stragglers; the loop stops at the
                // reply itself by address.
                if (&other == reply)
                    break;
                // An earlier record counts as a straggler when its last write is stamped at or
                // after this request began to go out.
                straggler = straggler || (!other.writes.isEmpty() && other.writes.last().first >= attempt.sentUs);
            }
            if (!straggler)
                broken << describe(attempt, i) + QStringLiteral(" failed although its whole, undamaged reply was there at the first look");
        }
    }
    return broken;
}
