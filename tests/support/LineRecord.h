#pragma once

#include "ReplyRecord.h"
#include "link/LinkTrace.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <optional>
#include <utility>

// The link's side of the line, as it happened: every attempt with its request,
// the time and bytes of each look at the reply, how it ended, and whether its
// exchange gave up. Stamped on the monotonic clock the simulated drive's
// record uses, so a test on real time judges each outcome from what was on the
// line at each look instead of from a wait ending on time.
class LineRecord final : public LinkTrace {
public:
    struct Look {
        qint64 atUs = 0;
        int bytesWaiting = 0;
    };
    struct Attempt {
        QByteArray request;        // the 8 bytes sent (empty: not framed)
        qint64 sentUs = 0;         // the request began to go out; 0: not known (a trace file)
        QList<Look> looks;
        int bytesAwaited = 0;
        std::optional<AttemptReport> report;
        bool gaveUp = false;       // its exchange gave up after it

        bool succeeded() const { return report && report->outcome == AttemptReport::Outcome::Clean; }
        // The first look saw the whole reply (and not more).
        bool wholeAtFirstLook() const { return !looks.isEmpty() && looks.first().bytesWaiting == bytesAwaited; }
        // Some look found the reply complete (or more bytes than awaited).
        bool completeAtSomeLook() const
        {
            for (const Look &look : looks) {
                if (look.bytesWaiting >= bytesAwaited)
                    return true;
            }
            return false;
        }
        quint8 function() const { return request.size() > 1 ? quint8(request[1]) : 0; }
        int reg() const { return request.size() > 3 ? quint8(request[2]) << 8 | quint8(request[3]) : -1; }
    };

    // Another trace that sees everything too (a trace file), or null.
    explicit LineRecord(LinkTrace *forward = nullptr) : m_forward(forward) {}

    void requestSent(const QByteArray &frame) override;
    void replyLooked(int bytesWaiting, int bytesAwaited) override;
    void replyTaken(const QByteArray &bytes) override;
    void attemptEnded(const AttemptReport &report) override;
    void gaveUp(int attempts) override;
    void note(const QString &text) override;

    // The attempts of a line trace file (a tunevo-cli run's --trace): their
    // requests, outcomes and give-ups, without the looks' times.
    static LineRecord fromTraceFile(const QByteArray &text);

    const QList<Attempt> &attempts() const { return m_attempts; }
    void clear() { m_attempts.clear(); }
    int requests() const;
    int giveUps() const;
    // Did an attempt of this request (function, register) succeed?
    bool succeeded(quint8 function, int reg) const;
    // Did an exchange of this request give up?
    bool gaveUp(quint8 function, int reg) const;
    // Attempts whose reply the link found damaged or from another sender:
    // each may have shown "Fail in  reveiving monitor datas ！".
    int receiveFaultsPossible() const;
    // Attempts that failed although nothing bent their reply on the line: the
    // machine was too slow for the wait, which the drive's record shows (the
    // reply came after the look, or the request's bytes were stretched past
    // the drive's framing silence and dropped).
    int timingMisses(const QList<ReplyRecord> &drive) const;
    // Requests the drive framed and answered, in its record.
    static int requestsFramed(const QList<ReplyRecord> &drive);

    // What the link did that its rules do not allow, judged against the
    // drive's record of the same exchanges; empty when everything holds:
    // - an attempt succeeds only when its first look found the whole reply,
    //   and a look cannot find a reply before the drive had written it all;
    // - a whole reply at the first look that nothing bent and no straggler
    //   of an earlier reply could mix with must succeed.
    // `drive` must be the record of every request of the same span.
    QStringList brokenRules(const QList<ReplyRecord> &drive) const;

    // The drive's record of the request an attempt sent: the first record with
    // the same bytes that the drive finished reading between the request going
    // out and the first look. Null when the drive never framed it.
    static const ReplyRecord *replyFor(const Attempt &attempt, const QList<ReplyRecord> &drive, int *from);

private:
    LinkTrace *m_forward = nullptr;
    QList<Attempt> m_attempts;
};
