/*
 * Writes the line trace to a new file or to a given device. create() checks the path and opens the
 * file. The constructor notes the start time on the link clock and writes the header. Each event
 * method builds its text with the shared static helpers, which RecentFramesText also uses, and
 * passes it to write(). write() stamps the line, flushes it and stops for good after the first
 * failure.
 */
#include "link/TraceFile.h"

#include "link/Clock.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

std::unique_ptr<TraceFile> TraceFile::create(const QString &path, Clock &clock, QString *error)
{
    // Every failure returns null, and also sets the reason when error is given.
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return std::unique_ptr<TraceFile>();
    };
    if (path.isEmpty())
        return fail(QStringLiteral("no file name given"));
    // A dangling symbolic link counts as existing too: creating through it
    // would write wherever it points.
    if (QFileInfo::exists(path) || !QFileInfo(path).symLinkTarget().isEmpty())
        return fail(QStringLiteral("%1 already exists; choose a new file name").arg(path));
    auto file = std::make_unique<QFile>(path);
    // NewOnly creates with O_EXCL: a file that appeared meanwhile is refused as well.
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        // An open failure is explained in this order: a file that appeared meanwhile, a missing
        // folder, a folder that cannot be written, and otherwise the device's own message.
        if (file->error() == QFileDevice::OpenError && QFileInfo::exists(path))
            return fail(QStringLiteral("%1 already exists; choose a new file name").arg(path));
        const QString folder = QFileInfo(path).absolutePath();
        if (!QFileInfo(folder).isDir())
            return fail(QStringLiteral("%1 cannot be created: the folder %2 does not exist").arg(path, folder));
        if (!QFileInfo(folder).isWritable())
            return fail(QStringLiteral("%1 cannot be created: no permission to write in %2").arg(path, folder));
        return fail(QStringLiteral("%1 cannot be created: %2").arg(path, file->errorString()));
    }
    // The constructor takes its start time on the link clock right after this, so each line's
    // milliseconds count from about the instant the header names.
    const QString header = QStringLiteral("# Tunevo line trace, begun %1; times in milliseconds since then")
                               .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
    return std::make_unique<TraceFile>(std::move(file), clock, header);
}

TraceFile::TraceFile(std::unique_ptr<QIODevice> device, Clock &clock, const QString &header)
    : m_device(std::move(device))
    , m_clock(clock)
    , m_startUs(clock.nowUs())
{
    // An empty header writes nothing. A header that cannot be written marks the trace failed, so
    // write() adds nothing after it.
    if (!header.isEmpty()) {
        const QByteArray bytes = header.toUtf8() + '\n';
        if (m_device->write(bytes) != bytes.size())
            m_failed = true;
    }
}

TraceFile::~TraceFile() = default;

QString TraceFile::hexBytes(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QString TraceFile::outcomeText(AttemptReport::Outcome outcome)
{
    switch (outcome) {
    case AttemptReport::Outcome::Clean: return QStringLiteral("clean");
    case AttemptReport::Outcome::Late: return QStringLiteral("late");
    case AttemptReport::Outcome::Short: return QStringLiteral("short");
    case AttemptReport::Outcome::TooLong: return QStringLiteral("too long");
    case AttemptReport::Outcome::Damaged: return QStringLiteral("damaged");
    case AttemptReport::Outcome::WrongAddress: return QStringLiteral("wrong address");
    case AttemptReport::Outcome::WrongEcho: return QStringLiteral("wrong echo");
    case AttemptReport::Outcome::NotSent: return QStringLiteral("not sent");
    }
    // Reached only for a value outside the listed outcomes.
    return QStringLiteral("unknown");
}

QString TraceFile::line(qint64 elapsedUs, const QString &text)
{
    // 12,345 us gives "     12.345" and 30,045 us gives "     30.045", with the fraction padded to
    // three digits.
    const qint64 whole = elapsedUs / 1000;
    const qint64 fraction = elapsedUs % 1000;
    return QStringLiteral("%1.%2 %3")
        .arg(whole, 7)
        .arg(fraction, 3, 10, QLatin1Char('0'))
        .arg(text);
}

void TraceFile::write(const QString &text)
{
    if (m_failed)
        return;
    const QByteArray bytes = line(m_clock.nowUs() - m_startUs, text).toUtf8() + '\n';
    bool written = m_device->write(bytes) == bytes.size();
    // A file is also flushed, even after a short write, and a failed flush counts as a failed
    // write.
    if (auto *file = qobject_cast<QFileDevice *>(m_device.get()))
        written = file->flush() && written;
    // Once m_failed is set, every later write() returns at once, so this warning appears only
    // once.
    if (!written) {
        m_failed = true;
        qWarning("The line trace could not be written (%s); it stops here.", qUtf8Printable(m_device->errorString()));
    }
}

void TraceFile::requestSent(const QByteArray &frame)
{
    write(QStringLiteral("TX ") + hexBytes(frame));
}

void TraceFile::replyTaken(const QByteArray &bytes)
{
    write(QStringLiteral("RX ") + hexBytes(bytes));
}

QString TraceFile::attemptText(const AttemptReport &report)
{
    QString text = QStringLiteral("attempt %1: %2").arg(report.attempt).arg(outcomeText(report.outcome));
    // Byte counts appear only for Short and TooLong, where the bytes waiting differ from the bytes
    // awaited.
    switch (report.outcome) {
    case AttemptReport::Outcome::Short:
    case AttemptReport::Outcome::TooLong:
        text += QStringLiteral(", %1 of %2 bytes").arg(report.bytesWaiting).arg(report.bytesAwaited);
        break;
    default:
        break;
    }
    // commErrors is left out when the attempt was clean or nothing was sent.
    if (report.outcome != AttemptReport::Outcome::Clean && report.outcome != AttemptReport::Outcome::NotSent)
        text += QStringLiteral(" (commErrors %1)").arg(report.commErrors);
    return text;
}

void TraceFile::attemptEnded(const AttemptReport &report)
{
    write(attemptText(report));
}

void TraceFile::gaveUp(int attempts)
{
    // A count of 1 reads "gave up after 1 attempt"; any other count takes the plural.
    write(QStringLiteral("gave up after %1 attempt%2").arg(attempts).arg(attempts == 1 ? "" : "s"));
}

void TraceFile::note(const QString &text)
{
    // Notes start with "# ", like the header line.
    write(QStringLiteral("# ") + text);
}
