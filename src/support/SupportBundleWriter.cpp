/*
 * Builds the bundle's zip in memory from SupportBundleText::files and hands the finished bytes to
 * writeWholeFile. Each step of zip checks QuaZip's error, stops at the first failure and puts the
 * reason in *error.
 */
#include "support/SupportBundleWriter.h"

#include "params/WholeFileWrite.h"
#include "support/SupportBundleText.h"

#include <QBuffer>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

QByteArray SupportBundleWriter::zip(const SupportBundleContent &content, QString *error)
{
    QBuffer buffer;
    QuaZip archive(&buffer);
    if (!archive.open(QuaZip::mdCreate)) {
        *error = QStringLiteral("the zip could not be started (error %1)").arg(archive.getZipError());
        return {};
    }
    for (const auto &[name, bytes] : SupportBundleText::files(content)) {
        QuaZipNewInfo info(name);
        // Every entry gets the bundle's writtenAt, or the current time when that is unset. Each is
        // readable by all and writable by its owner only.
        info.dateTime = content.writtenAt.isValid() ? content.writtenAt : QDateTime::currentDateTime();
        info.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        QuaZipFile file(&archive);
        if (!file.open(QIODevice::WriteOnly, info) || file.write(bytes) != bytes.size()) {
            *error = QStringLiteral("%1 could not be added to the zip (error %2)").arg(name).arg(file.getZipError());
            return {};
        }
        file.close();
        // close finishes the entry's compressed data, so errors are checked again after it.
        if (file.getZipError() != ZIP_OK) {
            *error = QStringLiteral("%1 could not be added to the zip (error %2)").arg(name).arg(file.getZipError());
            return {};
        }
    }
    archive.close();
    if (archive.getZipError() != ZIP_OK) {
        *error = QStringLiteral("the zip could not be completed (error %1)").arg(archive.getZipError());
        return {};
    }
    return buffer.data();
}

QString SupportBundleWriter::write(const QString &path, const SupportBundleContent &content)
{
    QString error;
    const QByteArray bytes = zip(content, &error);
    // Failure is told by error rather than by the bytes, and after any failure the target file is
    // left alone.
    if (!error.isEmpty())
        return error;
    return writeWholeFile(path, bytes);
}
