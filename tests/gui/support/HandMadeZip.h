#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <zlib.h>

// A zip written byte by byte, for archives no zip library would write: a
// declared size other than the data's, a name twice, a name with "../", more
// entries than the classic directory counts. Every entry is stored
// uncompressed; the end records are always the 64-bit ones, so counts and
// sizes may take any value.
struct HandMadeZipEntry {
    QString name;
    QByteArray data;
    quint64 declaredSize = quint64(-1); // the data's own size when left so
};

inline QByteArray handMadeZip(const QList<HandMadeZipEntry> &entries)
{
    const auto le = [](QByteArray &out, quint64 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.append(char((value >> (8 * i)) & 0xff));
    };
    QByteArray zip;
    QByteArray directory;
    for (const HandMadeZipEntry &entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        const quint64 size = entry.declaredSize == quint64(-1) ? quint64(entry.data.size()) : entry.declaredSize;
        const bool large = size >= 0xffffffffu;
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(entry.data.constData()), uInt(entry.data.size())));
        const quint64 offset = quint64(zip.size());

        le(zip, 0x04034b50, 4);
        le(zip, 20, 2), le(zip, 0, 2), le(zip, 0, 2), le(zip, 0, 2), le(zip, 0x21, 2);
        // The local header declares what the directory does, as a zip made to deceive would.
        le(zip, crc, 4), le(zip, large ? 0xffffffffu : size, 4), le(zip, large ? 0xffffffffu : size, 4);
        le(zip, quint64(name.size()), 2), le(zip, 0, 2);
        zip += name;
        zip += entry.data;

        le(directory, 0x02014b50, 4);
        le(directory, 45, 2), le(directory, 45, 2), le(directory, 0, 2), le(directory, 0, 2), le(directory, 0, 2);
        le(directory, 0x21, 2), le(directory, crc, 4), le(directory, large ? 0xffffffffu : size, 4);
        le(directory, large ? 0xffffffffu : size, 4);
        le(directory, quint64(name.size()), 2), le(directory, large ? 20 : 0, 2), le(directory, 0, 2);
        le(directory, 0, 2), le(directory, 0, 2), le(directory, 0, 4), le(directory, offset, 4);
        directory += name;
        if (large) {
            le(directory, 0x0001, 2), le(directory, 16, 2);
            le(directory, size, 8), le(directory, size, 8);
        }
    }
    const quint64 directoryAt = quint64(zip.size());
    zip += directory;
    const quint64 endAt = quint64(zip.size());
    const quint64 count = quint64(entries.size());
    le(zip, 0x06064b50, 4), le(zip, 44, 8), le(zip, 45, 2), le(zip, 45, 2), le(zip, 0, 4), le(zip, 0, 4);
    le(zip, count, 8), le(zip, count, 8), le(zip, quint64(directory.size()), 8), le(zip, directoryAt, 8);
    le(zip, 0x07064b50, 4), le(zip, 0, 4), le(zip, endAt, 8), le(zip, 1, 4);
    le(zip, 0x06054b50, 4), le(zip, 0, 2), le(zip, 0, 2), le(zip, 0xffff, 2), le(zip, 0xffff, 2);
    le(zip, 0xffffffffu, 4), le(zip, 0xffffffffu, 4), le(zip, 0, 2);
    return zip;
}
