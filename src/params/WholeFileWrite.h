#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>

// Writes `bytes` to `path` through a temporary file that replaces the old one
// only when all of it was written; returns why not, or an empty text.
// commit() alone can report success for a file the disk had no room for (a
// short write while flushing), so the flush is checked first.
inline QString writeWholeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // Unbuffered, so each write reaches the system and a refusal keeps the
    // system's reason ("No space left on device"); a short write is retried
    // for the rest, which is then refused with that reason.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return file.errorString();
    qint64 written = 0;
    for (qint64 n; written < bytes.size() && (n = file.write(bytes.constData() + written, bytes.size() - written)) > 0;)
        written += n;
    if (written != bytes.size() || !file.flush()) {
        const QString reason = file.error() != QFileDevice::NoError ? file.errorString() : QString();
        file.cancelWriting(); // the temporary file goes; the old file stays
        return reason.isEmpty() ? QStringLiteral("the file could not be written completely") : reason;
    }
    if (!file.commit())
        return file.errorString();
    return QString();
}
