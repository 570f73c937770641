/*
 * Turns a list of remembered link events into text in the line trace's format, using TraceFile's
 * helpers for hex bytes, attempt text and the time-stamped line. A header names the wall-clock
 * time of the first event and any dropped events. The loop then writes one line per event, timed
 * from that first event, and carries the latest request's address and function forward to the
 * attempt lines after it.
 */
#include "link/RecentFramesText.h"

#include "link/LinkFiguresText.h"
#include "link/ModbusException.h"
#include "link/TraceFile.h"

QByteArray RecentFramesText::format(const QList<RecentFrames::Event> &events, qint64 dropped, qint64 nowUs,
                                    const QDateTime &now)
{
    QByteArray text;
    const auto put = [&text](const QString &line) { text += line.toUtf8() + '\n'; };
    // An empty list gives only this one line; events.first() below needs at least one event.
    if (events.isEmpty()) {
        put(QStringLiteral("# Tunevo recent frames: nothing went over the line in this run"));
        return text;
    }
    const qint64 startUs = events.first().atUs;
    // The first event's wall-clock time is `now` moved back by the gap on the link clock: with
    // nowUs 5,000,000 and startUs 2,000,000 the header names the instant 3,000 ms before now.
    put(QStringLiteral("# Tunevo recent frames: the last %1 events, the first at %2; times in milliseconds since then")
            .arg(events.size())
            .arg(now.addMSecs(-(nowUs - startUs) / 1000).toString(Qt::ISODateWithMs)));
    if (dropped > 0)
        put(QStringLiteral("# %1 older events no longer kept").arg(dropped));

    using Kind = RecentFrames::Kind;
    // Address and function of the latest request of at least two bytes, used to name an exception
    // reply in the attempt lines that follow; zero until such a request comes.
    quint8 lastFunction = 0;
    quint8 lastAddress = 0;
    for (const RecentFrames::Event &event : events) {
        QString line;
        QString hex = TraceFile::hexBytes(event.bytes);
        // A cut frame says how long it was: 600 bytes of noise kept as 512 end with " ... (600
        // bytes in all)".
        if (event.fullLength > event.bytes.size())
            hex += QStringLiteral(" ... (%1 bytes in all)").arg(event.fullLength);
        switch (event.kind) {
        case Kind::Request:
            line = QStringLiteral("TX ") + hex;
            if (event.bytes.size() >= 2) {
                lastAddress = quint8(event.bytes[0]);
                lastFunction = quint8(event.bytes[1]);
            }
            break;
        case Kind::Reply:
            line = QStringLiteral("RX ") + hex;
            break;
        case Kind::LeftInPort:
            line = QStringLiteral("RX (left in the port) ") + hex;
            break;
        case Kind::Attempt:
            line = TraceFile::attemptText(event.report);
            // The exception code shows as two hex digits, so code 2 reads "02"; address and
            // function are shown in decimal.
            if (event.report.exceptionCode != 0)
                line += QStringLiteral(", exception %1 from drive %2 to function %3: %4")
                            .arg(int(event.report.exceptionCode), 2, 16, QLatin1Char('0'))
                            .arg(lastAddress)
                            .arg(lastFunction)
                            .arg(ModbusException::meaning(event.report.exceptionCode));
            if (event.report.replyUs >= 0)
                line += QStringLiteral("; reply within %1").arg(LinkFiguresText::milliseconds(event.report.replyUs));
            if (event.report.turnaroundUs >= 0)
                line += QStringLiteral("; drive turnaround %1").arg(LinkFiguresText::preciseMilliseconds(event.report.turnaroundUs));
            break;
        case Kind::GaveUp:
            line = QStringLiteral("gave up after %1 attempt%2").arg(event.report.attempt).arg(event.report.attempt == 1 ? "" : "s");
            break;
        case Kind::Note:
            line = QStringLiteral("# ") + QString::fromUtf8(event.bytes);
            break;
        }
        // Times count from the first listed event, so the first line reads 0.000.
        put(TraceFile::line(event.atUs - startUs, line));
    }
    return text;
}
