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
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting(); // the temporary file goes; the old file stays
        return QStringLiteral("the file could not be written completely");
    }
    if (!file.commit())
        return file.errorString();
    return QString();
}
