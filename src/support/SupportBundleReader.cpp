#include "support/SupportBundleReader.h"

#include "support/SupportBundle.h"

#include <QBuffer>
#include <QFile>

#include <quazip.h>
#include <quazipfile.h>

namespace {
// One file of the bundle, read whole; nothing when it is missing, too large
// or damaged (*problem says which).
std::optional<QByteArray> readEntry(QuaZip &archive, const QString &name, QString *problem)
{
    if (!archive.setCurrentFile(name, QuaZip::csSensitive))
        return std::nullopt;
    QuaZipFile file(&archive);
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = QStringLiteral("%1 cannot be read (error %2)").arg(name).arg(file.getZipError());
        return std::nullopt;
    }
    // The listed size is not trusted: reading stops one chunk past the limit.
    QByteArray bytes;
    char chunk[64 * 1024];
    for (qint64 got; bytes.size() <= SupportBundleReader::largestFile && (got = file.read(chunk, sizeof chunk)) > 0;)
        bytes.append(chunk, qsizetype(got));
    const bool damaged = file.getZipError() != UNZ_OK;
    file.close();
    if (bytes.size() > SupportBundleReader::largestFile) {
        *problem = QStringLiteral("%1 is larger than any bundle file (%2 bytes or more)").arg(name).arg(bytes.size());
        return std::nullopt;
    }
    if (damaged || file.getZipError() != UNZ_OK) {
        *problem = QStringLiteral("%1 is damaged (error %2)").arg(name).arg(file.getZipError());
        return std::nullopt;
    }
    return bytes;
}
} // namespace

QString OpenedSupportBundle::summary() const
{
    QString text = readme;
    const auto section = [&text](const QString &title, const QString &body) {
        if (body.isEmpty())
            return;
        text += QStringLiteral("\n%1\n%2").arg(title, body);
        if (!text.endsWith(QLatin1Char('\n')))
            text += QLatin1Char('\n');
    };
    section(QStringLiteral("Fault history (%1):").arg(SupportBundleFiles::faultHistory), faultHistory);
    section(QStringLiteral("Link health (%1):").arg(SupportBundleFiles::linkHealth), linkHealth);
    if (!parametersProblem.isEmpty())
        section(QStringLiteral("Parameters:"), parametersProblem);
    section(QStringLiteral("In the zip:"), files.join(QLatin1Char('\n')));
    return text;
}

OpenedSupportBundle SupportBundleReader::readBytes(const QByteArray &zip)
{
    OpenedSupportBundle bundle;
    QByteArray data = zip;
    QBuffer buffer(&data);
    QuaZip archive(&buffer);
    if (!archive.open(QuaZip::mdUnzip)) {
        bundle.error = QStringLiteral("it is not a zip file");
        return bundle;
    }
    for (const QuaZipFileInfo64 &info : archive.getFileInfoList64())
        bundle.files << QStringLiteral("%1 (%2 bytes)").arg(info.name).arg(info.uncompressedSize);

    QString problem;
    const std::optional<QByteArray> readme = readEntry(archive, SupportBundleFiles::readme, &problem);
    if (!readme || !readme->startsWith("Tunevo support bundle")) {
        bundle.error = problem.isEmpty() ? QStringLiteral("it holds no Tunevo %1").arg(SupportBundleFiles::readme) : problem;
        return bundle;
    }
    bundle.readme = QString::fromUtf8(*readme);
    problem.clear();
    if (const auto text = readEntry(archive, SupportBundleFiles::faultHistory, &problem))
        bundle.faultHistory = QString::fromUtf8(*text);
    if (const auto text = readEntry(archive, SupportBundleFiles::linkHealth, &problem))
        bundle.linkHealth = QString::fromUtf8(*text);

    problem.clear();
    if (const auto ktp = readEntry(archive, SupportBundleFiles::parameters, &problem)) {
        QByteArray ktpBytes = *ktp;
        QBuffer ktpBuffer(&ktpBytes);
        ktpBuffer.open(QIODevice::ReadOnly);
        const ParameterFile::ReadResult result = ParameterFile::parse(ktpBuffer);
        bundle.parameters = result.content;
        if (!result.content)
            bundle.parametersProblem = QStringLiteral("%1 is not a parameter file: %2").arg(SupportBundleFiles::parameters, result.error);
    } else if (!problem.isEmpty()) {
        bundle.parametersProblem = problem;
    } else {
        bundle.parametersProblem = QStringLiteral("the bundle holds no %1").arg(SupportBundleFiles::parameters);
    }
    archive.close();
    return bundle;
}

namespace {
OpenedSupportBundle refused(const QString &why)
{
    OpenedSupportBundle bundle;
    bundle.error = why;
    return bundle;
}
} // namespace

OpenedSupportBundle SupportBundleReader::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refused(file.errorString());
    if (file.size() > largestBundle)
        return refused(QStringLiteral("it is larger than any support bundle (%1 bytes)").arg(file.size()));
    const QByteArray bytes = file.read(largestBundle + 1);
    if (bytes.size() > largestBundle)
        return refused(QStringLiteral("it is larger than any support bundle"));
    return readBytes(bytes);
}
