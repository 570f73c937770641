#include "DriveOnLine.h"

#include "link/LinkFiguresText.h"

#include <QCoroTask>
#include <QTest>

#include <algorithm>

namespace {
qint64 median(QList<qint64> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[(values.size() - 1) / 2];
}

// The turnarounds of the replies that passed their checks since the records were cleared: as the
// link measured them from the arrival of the bytes, and as the drive's record
// shows them (the first reply byte's write, one byte time after it started on
// the wire, after the request's last byte reached the drive).
struct Turnarounds {
    QList<qint64> link;
    QList<qint64> drive;
};

Turnarounds turnaroundsOf(const DriveOnLine &line)
{
    const qint64 byteUs = 11 * 1000000LL / 38400;
    Turnarounds t;
    int from = 0;
    for (const LineRecord::Attempt &attempt : line.record.attempts()) {
        const ReplyRecord *reply = LineRecord::replyFor(attempt, line.drive.records(), &from);
        // A reply complete after the first look fails its attempt (Late) but
        // is the drive's answer all the same.
        const bool answered = attempt.report && (attempt.report->outcome == AttemptReport::Outcome::Clean
                                                 || attempt.report->outcome == AttemptReport::Outcome::Late);
        if (!answered || !reply || reply->writes.isEmpty() || reply->fault != Fault::Kind::None)
            continue;
        t.link << attempt.report->turnaroundUs;
        t.drive << reply->writes.first().first - reply->requestEndUs - byteUs;
    }
    return t;
}
} // namespace

// The line's figures on the real serial port against the simulated drive,
// judged from the records of what happened: a busy machine may add retries of
// its own, which the records show.
class LinkHealthOnLineTest : public QObject {
    Q_OBJECT
private slots:
    void figuresMatchTheLine()
    {
        DriveOnLine line;
        QCOMPARE(line.start(), QString());
        line.clearRecords();
        const QList<Fault> faults {Fault::drop(), Fault::damage(), Fault::foreignAddress(2), Fault::strayByte(0x55),
                                   Fault::exception(3), Fault::delay(10)};
        int reads = 0;
        for (const Fault &fault : faults) {
            line.drive.slave().faults().enqueue(fault);
            QCoro::waitFor(line.link.readRegisters(1, 0, 1));
            ++reads;
        }
        for (; reads < 30; ++reads)
            QCoro::waitFor(line.link.readRegisters(1, 0, 1));

        const LinkFigures figures = line.link.health().figures();
        const QList<ReplyRecord> &drive = line.drive.records();
        const auto faulted = [&drive](Fault::Kind kind) {
            return qint64(std::count_if(drive.begin(), drive.end(), [kind](const ReplyRecord &r) { return r.fault == kind; }));
        };
        QCOMPARE(figures.exchanges, reads);
        QCOMPARE(figures.attempts, line.record.requests());
        QCOMPARE(figures.retries, figures.attempts - figures.exchanges);
        QCOMPARE(figures.giveUps, line.record.giveUps());
        // A bent reply can never pass for a clean one, however late the looks.
        QCOMPARE(figures.faultCount(AttemptFault::Damaged), faulted(Fault::Kind::Damage));
        QCOMPARE(figures.faultCount(AttemptFault::WrongAddress), faulted(Fault::Kind::ForeignAddress));
        QCOMPARE(figures.faultCount(AttemptFault::Exception), faulted(Fault::Kind::Exception));
        QCOMPARE(figures.exceptions.at(3), faulted(Fault::Kind::Exception));
        QVERIFY(figures.faultCount(AttemptFault::NoReply) >= faulted(Fault::Kind::Drop));
        qint64 failed = 0;
        for (qint64 count : figures.faults)
            failed += count;
        QCOMPARE(failed, figures.attempts - (figures.exchanges - figures.giveUps));
        QCOMPARE(figures.retries, qint64(faults.size()) + line.timingMisses());

        // Each reply time lies between the drive's own record of the reply
        // (from reading the request's last byte to writing the reply's last
        // byte, which the link's last request byte precedes and its look
        // follows) and never below the reply's time on the wire.
        const qint64 wireUs = 7 * 11 * 1000000LL / 38400;
        int from = 0;
        QList<qint64> times;
        for (const LineRecord::Attempt &attempt : line.record.attempts()) {
            const ReplyRecord *reply = LineRecord::replyFor(attempt, drive, &from);
            if (!attempt.report || attempt.report->replyUs < 0)
                continue;
            const qint64 us = attempt.report->replyUs;
            times << us;
            QVERIFY2(us >= wireUs, qPrintable(QString::number(us)));
            QVERIFY(reply && reply->completeAtUs() >= 0);
            QVERIFY2(us >= reply->completeAtUs() - reply->requestEndUs,
                     qPrintable(QStringLiteral("%1 us, the drive took %2 us").arg(us).arg(reply->completeAtUs() - reply->requestEndUs)));
        }
        QCOMPARE(figures.lookTimes, times.size());
        std::sort(times.begin(), times.end());
        QCOMPARE(figures.lookWorstUs, times.last());
        QVERIFY(figures.lookMedianUs >= times[(times.size() - 1) / 2] && figures.lookMedianUs <= times[times.size() / 2] + 100);
        QVERIFY2(line.unaccounted(reads + int(faults.size())).isEmpty(),
                 qPrintable(line.unaccounted(reads + int(faults.size())).join(QLatin1Char('\n'))));
    }

    // A drive that answers 4 ms later shows a turnaround 4 ms longer, to a
    // fraction of a byte time, whatever the tool's waits: the link takes it
    // from the times the reply's bytes arrived, not from its looks.
    void turnaroundFollowsTheDrive()
    {
        DriveOnLine line;
        QCOMPARE(line.start(), QString());
        QList<qint64> linkMedians;
        QList<qint64> driveMedians;
        // At 6 ms the reply is whole 8.3 ms after the request, after the
        // documented first look: each attempt fails as late, one at a time.
        TransactionSpec read = DriveLink::sharedRequest(1, 3, 0, 1);
        read.attempts = 1;
        read.giveUpText.clear();
        for (const qint64 latencyUs : {2000, 6000}) {
            line.drive.slave().setAnswerLatencyUs(latencyUs);
            line.clearRecords();
            for (int i = 0; i < 40; ++i)
                QCoro::waitFor(line.link.transact(read));
            const Turnarounds t = turnaroundsOf(line);
            QVERIFY2(t.link.size() >= 30, qPrintable(QString::number(t.link.size())));
            linkMedians << median(t.link);
            driveMedians << median(t.drive);
            // Each measure sits close to what the drive did.
            QVERIFY2(qAbs(linkMedians.last() - driveMedians.last()) <= 300,
                     qPrintable(QStringLiteral("link %1 us, drive %2 us").arg(linkMedians.last()).arg(driveMedians.last())));
        }
        qInfo("turnaround medians at 2 and 6 ms: link %lld and %lld us, drive %lld and %lld us", linkMedians[0], linkMedians[1],
              driveMedians[0], driveMedians[1]);
        const qint64 linkStep = linkMedians[1] - linkMedians[0];
        const qint64 driveStep = driveMedians[1] - driveMedians[0];
        // The drive's own record says how far it kept its setting on this machine.
        QVERIFY2(qAbs(linkStep - driveStep) <= 300, qPrintable(QStringLiteral("link %1 us, drive %2 us").arg(linkStep).arg(driveStep)));
        QVERIFY2(qAbs(linkStep - 4000) <= 300 + qAbs(driveStep - 4000),
                 qPrintable(QStringLiteral("link %1 us, drive %2 us").arg(linkStep).arg(driveStep)));

        // The figures report the same: the last 100 one-register replies hold
        // the 40 at 2 ms and the 40 at 6 ms.
        const LinkFigures figures = line.link.health().figures();
        QCOMPARE(int(figures.latency.size()), 1);
        QCOMPARE(int(figures.latency.front().kind), int(ExchangeKind::OneRegister));
        const qint64 worst = figures.latency.front().recentTurnaround.worstUs;
        QVERIFY2(worst >= linkMedians[1], qPrintable(QString::number(worst)));
    }
};

QTEST_GUILESS_MAIN(LinkHealthOnLineTest)
#include "test_link_health_on_line.moc"
