/*
 * Turns a SupportBundleContent into the bundle's files, as name and bytes pairs. files builds each
 * text file through faultHistory, captures, versions and lines, adds each capture's CSV and the
 * raw bytes, and puts README.txt first, describing the others from the same pass. whatItHolds runs
 * files to show each name and size before anything is written. leaveOut empties the screenshot and
 * recent frames beforehand, so files skips them and README names them as left out.
 */
#include "support/SupportBundleText.h"

#include "params/Numbers.h"
#include "tuning/CaptureCsv.h"

QString SupportBundleFiles::captureCsv(int number)
{
    // Numbers are not padded, so capture 1 becomes capture-1.csv, the form
    // SupportBundleReader::isBundleFile accepts.
    return QStringLiteral("capture-%1.csv").arg(number);
}

namespace {
QString number(float value)
{
    return Numbers::shortestText(value);
}

QString optionalNumber(const std::optional<float> &value, const QString &unit)
{
    // The unit is appended as given, so it carries its own space: 12 with " samples" gives "12
    // samples".
    return value ? number(*value) + unit : QStringLiteral("not measured");
}
} // namespace

QByteArray SupportBundleText::lines(const QStringList &lines)
{
    // An empty list gives no bytes at all rather than a lone newline. Otherwise every line ends in
    // one, e.g. {"a", "b"} gives "a\nb\n".
    return lines.isEmpty() ? QByteArray() : lines.join(QLatin1Char('\n')).toUtf8() + '\n';
}

QByteArray SupportBundleText::faultHistory(const FaultHistory &history)
{
    // Record k comes from register firstRegister + k, so the heading's last register is
    // firstRegister + recordCount - 1.
    QStringList text {QStringLiteral("The drive's fault history, registers %1 to %2, the most recent record first.")
                          .arg(FaultHistory::firstRegister)
                          .arg(FaultHistory::firstRegister + FaultHistory::recordCount - 1)};
    for (int k = 0; k < FaultHistory::recordCount; ++k) {
        const FaultRecord &record = history.record(k);
        const QStringList names = record.faultNames();
        // The word is shown as four zero-padded hex digits, e.g. 0x12 as 0x0012, and a record with
        // no fault names says none.
        text << QStringLiteral("record %1 (register %2, 0x%3): %4")
                    .arg(k)
                    .arg(FaultHistory::firstRegister + k)
                    .arg(record.word, 4, 16, QLatin1Char('0'))
                    .arg(names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", ")));
    }
    return lines(text);
}

QByteArray SupportBundleText::captures(const QList<StepRun> &captures)
{
    QStringList text {QStringLiteral("Current step tests kept in this run (taken, or opened from a history file), oldest first; "
                                  "the samples of each are in capture-N.csv.")};
    for (int i = 0; i < captures.size(); ++i) {
        const StepRun &capture = captures[i];
        const StepMetrics &metrics = capture.metrics;
        // An empty entry before each capture leaves a blank line between captures.
        text << QString();
        // Captures are numbered from 1 like the CSV names, so capture 3 here is capture-3.csv.
        text << QStringLiteral("capture %1, taken %2%3")
                    .arg(i + 1)
                    .arg(capture.taken.toString(Qt::ISODate),
                         capture.shownSource().isEmpty() ? QString() : QStringLiteral(" (%1)").arg(capture.shownSource()));
        text << QStringLiteral("  Kp %1, Ki %2, test current %3 A, %4 samples")
                    .arg(number(capture.kp), number(capture.ki), number(capture.testCurrent))
                    .arg(capture.stepResponse.size());
        text << QStringLiteral("  rise (10 % to 90 %): %1").arg(optionalNumber(metrics.riseSamples, QStringLiteral(" samples")));
        text << QStringLiteral("  overshoot: %1").arg(optionalNumber(metrics.overshootPercent, QStringLiteral(" %")));
        text << QStringLiteral("  settling (within 2 %): %1")
                    .arg(metrics.settlingSamples ? QStringLiteral("%1 samples").arg(*metrics.settlingSamples)
                                                 : QStringLiteral("not measured"));
        text << QStringLiteral("  steady-state error: %1").arg(optionalNumber(metrics.steadyStateError, QStringLiteral(" A")));
    }
    return lines(text);
}

QByteArray SupportBundleText::versions(const SupportBundleContent &content)
{
    return lines({QStringLiteral("%1 %2").arg(content.programName, content.programVersion),
                  QStringLiteral("Qt %1").arg(content.qtVersion),
                  content.system});
}

QList<std::pair<QString, QByteArray>> SupportBundleText::files(const SupportBundleContent &content)
{
    namespace Files = SupportBundleFiles;
    QList<std::pair<QString, QByteArray>> files;
    QStringList described;
    // Each file is added together with a README line: the name left-aligned in 18 columns (a
    // negative field width), then what it holds.
    const auto add = [&](const QString &name, const QByteArray &bytes, const QString &what) {
        files.append({name, bytes});
        described << QStringLiteral("  %1  %2").arg(name, -18).arg(what);
    };

    if (content.parameters)
        add(Files::parameters, ParameterFile::format(*content.parameters),
            QStringLiteral("the drive's 21 parameters as a parameter file (.ktp), %1").arg(content.parametersSource));
    if (content.faultHistory)
        add(Files::faultHistory, faultHistory(*content.faultHistory),
            QStringLiteral("the drive's fault history (ten records), each fault by name"));
    if (!content.captures.isEmpty()) {
        add(Files::captures, captures(content.captures),
            QStringLiteral("the current step responses of this run with their gains and metrics"));
        for (int i = 0; i < content.captures.size(); ++i) {
            const StepRun &capture = content.captures[i];
            add(Files::captureCsv(i + 1), captureCsv(capture.stepResponse, capture.testCurrent, capture.kp, capture.ki),
                QStringLiteral("the samples of capture %1 (comma-separated)").arg(i + 1));
        }
    }
    // Link health, port and versions are always added; lines gives them zero bytes when their
    // lists are empty.
    add(Files::linkHealth, lines(content.linkFigures),
        QStringLiteral("how the line behaved since the port opened: exchanges, retries, give-ups, failed attempts by kind, reply times"));
    // Recent frames go in unless leaveOut marked them, while the screenshot depends only on having
    // bytes, since leaveOut clears them.
    if (!content.leftOut.contains(Files::recentFrames))
        add(Files::recentFrames, content.recentFrames,
            QStringLiteral("the recent requests and replies kept in memory, with times and outcomes (the line trace's format)"));
    add(Files::port, lines(content.portDetails), QStringLiteral("the port and its adapter, as the Com Config window shows them"));
    add(Files::versions, versions(content), QStringLiteral("the program's version, Qt's version and the operating system"));
    if (!content.screenshotPng.isEmpty())
        add(Files::screenshot, content.screenshotPng, QStringLiteral("the main window when the bundle was written"));

    QStringList readme {QStringLiteral("Tunevo support bundle"),
                        QStringLiteral("Written %1 by %2 %3 (Qt %4) on %5.")
                            .arg(content.writtenAt.toString(Qt::ISODate), content.programName, content.programVersion,
                                 content.qtVersion, content.system),
                        QStringLiteral("Nothing was written to the drive to make it."),
                        QString(),
                        QStringLiteral("Files:")};
    readme << described;
    if (!content.leftOut.isEmpty())
        readme << QString() << QStringLiteral("Left out by the user: %1").arg(content.leftOut.join(QStringLiteral(", ")));
    if (!content.notes.isEmpty()) {
        readme << QString() << QStringLiteral("Could not be had:");
        for (const QString &note : content.notes)
            readme << QStringLiteral("  - ") + note;
    }
    // README is built last, from the descriptions gathered above, and prepended so it is the first
    // file written and the first read.
    files.prepend({Files::readme, lines(readme)});
    return files;
}

QString SupportBundleText::whatItHolds(const SupportBundleContent &content)
{
    namespace Files = SupportBundleFiles;
    QStringList text {QStringLiteral("The support bundle will hold:")};
    QStringList names;
    qint64 total = 0;
    // Because files itself runs here, the names and sizes shown, README included, are those the
    // writer would zip.
    for (const auto &[name, bytes] : files(content)) {
        text << QStringLiteral("  %1 (%2 bytes)").arg(name).arg(bytes.size());
        names << name;
        total += bytes.size();
    }
    text << QStringLiteral("%1 files, %2 bytes before compression.").arg(names.size()).arg(total);
    QStringList private_;
    // Only files actually present are named as private, so a left-out screenshot or recent frames
    // go unmentioned.
    if (names.contains(Files::port))
        private_ << QStringLiteral("the port's adapter with its serial number (%1)").arg(Files::port);
    if (names.contains(Files::recentFrames))
        private_ << QStringLiteral("the recent requests and replies on the line (%1)").arg(Files::recentFrames);
    if (names.contains(Files::screenshot))
        private_ << QStringLiteral("a picture of the whole program window (%1)").arg(Files::screenshot);
    if (!private_.isEmpty())
        text << QString() << QStringLiteral("Whoever receives it sees %1.").arg(private_.join(QStringLiteral(", ")));
    return text.join(QLatin1Char('\n'));
}

void SupportBundleText::leaveOut(SupportBundleContent &content, bool screenshot, bool recentFrames)
{
    // The screenshot is noted as left out only when there was one, so leaving out an absent
    // picture adds nothing to README.
    if (screenshot && !content.screenshotPng.isEmpty()) {
        content.screenshotPng.clear();
        content.leftOut << SupportBundleFiles::screenshot;
    }
    // Checking leftOut keeps a second call from listing recent frames twice; they are noted even
    // when they were already empty.
    if (recentFrames && !content.leftOut.contains(SupportBundleFiles::recentFrames)) {
        content.recentFrames.clear();
        content.leftOut << SupportBundleFiles::recentFrames;
    }
}
