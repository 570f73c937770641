#include "DriveOnLine.h"

#include "link/LinkFiguresText.h"

#include <QCoroTask>
#include <QTest>

#include <algorithm>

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
};

QTEST_GUILESS_MAIN(LinkHealthOnLineTest)
#include "test_link_health_on_line.moc"
