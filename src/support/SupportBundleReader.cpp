/*
 * Reopens a written support bundle and reads it back into an OpenedSupportBundle without unpacking
 * anything to disk. read checks the file's size, and readBytes wraps bytes in a buffer; both end
 * in readDevice. readDevice opens the zip, has checkDirectory vet every entry, then reads README,
 * fault history, link health and parameters through readEntry, to the sizes the directory listed.
 * A refusal ends the read with only error set, while a bad file other than README leaves its field
 * empty or is noted. summary then joins what was read into one text.
 */
#include "support/SupportBundleReader.h"

#include "support/SupportBundle.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <quazip.h>
#include <quazipfile.h>

namespace {
// One file of the bundle, read whole; nothing when it is missing or damaged
// (*problem says which). The directory was checked, so the size it gives is
// at most a bundle file's; the entry is read to that size and one byte more,
// which tells a file that is longer than its directory says.
std::optional<QByteArray> readEntry(QuaZip &archive, const QString &name, qint64 listedSize, QString *problem)
{
    // A name the zip does not hold returns nothing with *problem untouched, which callers take as
    // the file being absent rather than damaged.
    if (!archive.setCurrentFile(name, QuaZip::csSensitive))
        return std::nullopt;
    QuaZipFile file(&archive);
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = QStringLiteral("%1 cannot be read (error %2)").arg(name).arg(file.getZipError());
        return std::nullopt;
    }
    // listedSize is at most largestFile, since checkDirectory refused anything bigger, so this
    // buffer is bounded.
    QByteArray bytes(qsizetype(listedSize), Qt::Uninitialized);
    qint64 got = 0;
    // read may return fewer bytes than asked, so the loop goes on until the listed size is filled
    // or read returns zero or an error.
    for (qint64 n; got < listedSize && (n = file.read(bytes.data() + got, listedSize - got)) > 0;)
        got += n;
    char beyond;
    // One more byte is tried only once the listed size is filled; getting it means the entry is
    // longer than its directory says, e.g. 10 bytes listed but 11 stored.
    const bool longer = got == listedSize && file.read(&beyond, 1) > 0;
    // The error is taken before close, because close itself can set a new one.
    const bool damaged = file.getZipError() != UNZ_OK;
    file.close();
    if (longer || got != listedSize) {
        *problem = QStringLiteral("%1 is damaged (it does not hold the %2 bytes the zip lists)").arg(name).arg(listedSize);
        return std::nullopt;
    }
    // close reports a checksum mismatch as UNZ_CRCERROR, so this is checked only after closing.
    if (file.getZipError() == UNZ_CRCERROR) {
        *problem = QStringLiteral("%1 is damaged (its checksum does not match)").arg(name);
        return std::nullopt;
    }
    // Any other error, from reading or from closing, rejects the file as well.
    if (damaged || file.getZipError() != UNZ_OK) {
        *problem = QStringLiteral("%1 is damaged (error %2)").arg(name).arg(file.getZipError());
        return std::nullopt;
    }
    return bytes;
}

// The zip's directory, checked entry by entry before any file is read:
// each entry's listed size by name, or the refusal naming the entry.
struct CheckedDirectory {
    QString refusal;
    QStringList shown;
    QHash<QString, qint64> sizes;
};

// Checks stop at the first refusal; shown and sizes then hold only the entries before it, and
// readDevice does not use them.
CheckedDirectory checkDirectory(QuaZip &archive)
{
    CheckedDirectory directory;
    const int listed = archive.getEntriesCount();
    // The count from the zip's end record is checked first, so an archive claiming e.g. 5000
    // entries is refused before any entry is walked.
    if (listed > SupportBundleReader::mostFiles) {
        directory.refusal = QStringLiteral("it holds %1 files, more than any support bundle (at most %2)")
                                .arg(listed)
                                .arg(SupportBundleReader::mostFiles);
        return directory;
    }
    int count = 0;
    for (bool more = archive.goToFirstFile(); more; more = archive.goToNextFile()) {
        // The count in the zip's end record may understate the directory.
        if (++count > SupportBundleReader::mostFiles) {
            directory.refusal = QStringLiteral("it holds more than %1 files, more than any support bundle")
                                    .arg(SupportBundleReader::mostFiles);
            return directory;
        }
        QuaZipFileInfo64 info;
        if (!archive.getCurrentFileInfo(&info)) {
            directory.refusal = QStringLiteral("its list of files is damaged (entry %1)").arg(count);
            return directory;
        }
        // Only the nine own names and capture-N.csv pass, so any other path, including one inside
        // a folder, refuses the whole zip.
        if (!SupportBundleReader::isBundleFile(info.name)) {
            directory.refusal = QStringLiteral("it holds \"%1\", which is not a file of a support bundle").arg(info.name);
            return directory;
        }
        // Two entries of one name are refused, since sizes keeps one size per name.
        if (directory.sizes.contains(info.name)) {
            directory.refusal = QStringLiteral("it holds %1 twice").arg(info.name);
            return directory;
        }
        // The comparison is unsigned, as uncompressedSize is, so the later cast to qint64 cannot
        // turn negative.
        if (info.uncompressedSize > quint64(SupportBundleReader::largestFile)) {
            directory.refusal = QStringLiteral("%1 is larger than any bundle file (%2 bytes)").arg(info.name).arg(info.uncompressedSize);
            return directory;
        }
        directory.sizes.insert(info.name, qint64(info.uncompressedSize));
        directory.shown << QStringLiteral("%1 (%2 bytes)").arg(info.name).arg(info.uncompressedSize);
    }
    // Reaching the end of the list ends the walk normally; any other error means the directory
    // could not be read through.
    if (archive.getZipError() != UNZ_OK && archive.getZipError() != UNZ_END_OF_LIST_OF_FILE)
        directory.refusal = QStringLiteral("its list of files is damaged (error %1)").arg(archive.getZipError());
    return directory;
}
} // namespace

bool SupportBundleReader::isBundleFile(const QString &name)
{
    namespace Files = SupportBundleFiles;
    static const QStringList own {Files::readme,       Files::parameters, Files::faultHistory,
                                  Files::captures,     Files::linkHealth, Files::recentFrames,
                                  Files::port,         Files::versions,   Files::screenshot};
    // The match is case-sensitive, which is QStringList::contains's default.
    if (own.contains(name))
        return true;
    // capture-N.csv, N from 1 without leading zeros
    static const QRegularExpression capture(QStringLiteral("\\Acapture-[1-9][0-9]{0,3}\\.csv\\z"));
    return capture.match(name).hasMatch();
}

QString OpenedSupportBundle::summary() const
{
    QString text = readme;
    // Appends a titled block after a blank line and skips empty bodies. It ends each block with a
    // newline so the next title starts on its own line.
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
    // QBuffer takes a non-const array, so the bytes are copied into a local that lives for the
    // whole read.
    QByteArray data = zip;
    QBuffer buffer(&data);
    return readDevice(buffer);
}

OpenedSupportBundle SupportBundleReader::readDevice(QIODevice &zip)
{
    OpenedSupportBundle bundle;
    QuaZip archive(&zip);
    if (!archive.open(QuaZip::mdUnzip)) {
        bundle.error = QStringLiteral("it is not a zip file");
        return bundle;
    }
    const CheckedDirectory directory = checkDirectory(archive);
    if (!directory.refusal.isEmpty()) {
        bundle.error = directory.refusal;
        return bundle;
    }
    bundle.files = directory.shown;
    // A name not in the directory gets size 0 from value(); readEntry then returns nothing,
    // because setCurrentFile fails for it.
    const auto entry = [&](const QString &name, QString *problem) {
        return ::readEntry(archive, name, directory.sizes.value(name), problem);
    };

    QString problem;
    const std::optional<QByteArray> readme = entry(SupportBundleFiles::readme, &problem);
    // A missing README leaves problem empty and gives the "holds no" message, while a damaged one
    // gives readEntry's reason. The text must also begin with the first line that
    // SupportBundleText::files writes.
    if (!readme || !readme->startsWith("Tunevo support bundle")) {
        bundle.error = problem.isEmpty() ? QStringLiteral("it holds no Tunevo %1").arg(SupportBundleFiles::readme) : problem;
        return bundle;
    }
    bundle.readme = QString::fromUtf8(*readme);
    // A missing or damaged fault history or link health just leaves its field empty. problem is
    // cleared again before the parameters, so only their problem is kept.
    problem.clear();
    if (const auto text = entry(SupportBundleFiles::faultHistory, &problem))
        bundle.faultHistory = QString::fromUtf8(*text);
    if (const auto text = entry(SupportBundleFiles::linkHealth, &problem))
        bundle.linkHealth = QString::fromUtf8(*text);

    problem.clear();
    // parameters takes the parse result even when it failed, which leaves it empty. The three
    // branches tell apart a bad parameter file, a damaged entry and an absent one.
    if (const auto ktp = entry(SupportBundleFiles::parameters, &problem)) {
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
    // The size is checked before the zip is opened, so a file over largestBundle (64 MiB) is
    // refused without its directory being read.
    if (file.size() > largestBundle)
        return refused(QStringLiteral("it is larger than any support bundle (%1 bytes)").arg(file.size()));
    // The zip is read where it lies: only its directory and the files shown.
    return readDevice(file);
}
