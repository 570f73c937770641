/*
 * Writes step runs as the header's JSON layout and reads them back. `write` puts each run's
 * settings, its measured figures where present and its samples under a root that names the format
 * and version. `read` checks size, JSON syntax, format, version and run count, then passes each
 * entry to `readRun`. `readRun` checks every field and rebuilds the run through `StepRun::of`, so
 * the figures in the file are never read back. The first bad run ends the whole read, with its
 * reason in *error.
 */
#include "tuning/StepHistoryFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace {
const QString formatName = QStringLiteral("tunevo-step-history");
constexpr int maximumSourceLength = 200;

template<typename T>
void putFigure(QJsonObject &object, const char *key, const std::optional<T> &value)
{
    // A figure with no value writes no key at all rather than a null.
    if (value)
        object.insert(QLatin1String(key), double(*value));
}

// A finite number within [low, high], or nothing.
std::optional<double> numberIn(const QJsonObject &object, const char *key, double low, double high)
{
    const QJsonValue value = object.value(QLatin1String(key));
    // Only JSON numbers pass: a string such as "5" is refused. The bounds are inclusive.
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number < low || number > high)
        return std::nullopt;
    return number;
}

std::optional<StepRun> readRun(const QJsonValue &value, int index, QString *error)
{
    // The message counts runs from 1. The `std::nullopt` it returns converts to the empty
    // `std::optional<StepRun>` of the caller.
    const auto fail = [&](const QString &why) {
        *error = QStringLiteral("run %1: %2").arg(index + 1).arg(why);
        return std::nullopt;
    };
    if (!value.isObject())
        return fail(QStringLiteral("is not an object"));
    const QJsonObject object = value.toObject();
    const auto kp = numberIn(object, "kp", 0, 65535);
    const auto ki = numberIn(object, "ki", 0, 65535);
    const auto testCurrent = numberIn(object, "testCurrent", 0, 5);
    if (!kp || !ki)
        return fail(QStringLiteral("kp and ki must be numbers from 0 to 65535"));
    if (!testCurrent)
        return fail(QStringLiteral("testCurrent must be a number from 0 to 5 (amperes)"));
    // A missing or non-string "taken" gives an empty text, which parses as an invalid date and
    // fails.
    const QDateTime taken = QDateTime::fromString(object.value(QStringLiteral("taken")).toString(), Qt::ISODateWithMs);
    if (!taken.isValid())
        return fail(QStringLiteral("taken must be a date and time such as 2026-12-15T09:30:12.345Z"));
    const QJsonValue source = object.value(QStringLiteral("source"));
    // "source" may be absent. When it is present it must be a string of at most
    // `maximumSourceLength` characters.
    if (!source.isUndefined() && (!source.isString() || source.toString().size() > maximumSourceLength))
        return fail(QStringLiteral("source must be a short text"));
    const QJsonValue samplesValue = object.value(QStringLiteral("samples"));
    if (!samplesValue.isArray())
        return fail(QStringLiteral("samples must be a list of currents"));
    const QJsonArray samples = samplesValue.toArray();
    // An empty sample list is refused, as is one longer than `maximumSamples`.
    if (samples.isEmpty() || samples.size() > StepHistoryFile::maximumSamples)
        return fail(QStringLiteral("holds %1 samples, not 1 to %2").arg(samples.size()).arg(StepHistoryFile::maximumSamples));
    QVector<float> response;
    response.reserve(samples.size());
    for (const QJsonValue &sample : samples) {
        // The NaN default makes a non-number fail the finiteness test as well as the `isDouble`
        // test. The message numbers samples from 1 via `response.size() + 1`.
        const double amperes = sample.toDouble(std::nan(""));
        if (!sample.isDouble() || !std::isfinite(amperes) || std::abs(amperes) > StepHistoryFile::maximumAmperes)
            return fail(QStringLiteral("sample %1 is not a current from -32 to 32 A").arg(response.size() + 1));
        response.append(float(amperes));
    }
    StepRun run = StepRun::of(std::move(response), float(*kp), float(*ki), float(*testCurrent), source.toString(), taken);
    // Marks the run as opened from a file rather than captured.
    run.fromFile = true;
    return run;
}
} // namespace

QByteArray StepHistoryFile::write(const QList<StepRun> &runs)
{
    QJsonArray list;
    for (const StepRun &run : runs) {
        QJsonObject object;
        // The time is converted to UTC before writing, so the text carries a Z offset and reads
        // back the same anywhere.
        object.insert(QStringLiteral("taken"), run.taken.toUTC().toString(Qt::ISODateWithMs));
        object.insert(QStringLiteral("source"), run.source);
        object.insert(QStringLiteral("kp"), double(run.kp));
        object.insert(QStringLiteral("ki"), double(run.ki));
        object.insert(QStringLiteral("testCurrent"), double(run.testCurrent));
        putFigure(object, "riseSamples", run.metrics.riseSamples);
        putFigure(object, "overshootPercent", run.metrics.overshootPercent);
        putFigure(object, "settlingSamples", run.metrics.settlingSamples);
        putFigure(object, "steadyStateError", run.metrics.steadyStateError);
        QJsonArray samples;
        for (const float amperes : run.stepResponse)
            samples.append(double(amperes));
        object.insert(QStringLiteral("samples"), samples);
        list.append(object);
    }
    QJsonObject root;
    root.insert(QStringLiteral("format"), formatName);
    root.insert(QStringLiteral("version"), version);
    root.insert(QStringLiteral("runs"), list);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::optional<QList<StepRun>> StepHistoryFile::read(const QByteArray &bytes, QString *error)
{
    // The size is checked before parsing, so an oversized file is never parsed; 32 MiB is the
    // limit.
    if (bytes.size() > maximumBytes) {
        *error = QStringLiteral("the file is larger than %1 MiB").arg(maximumBytes / (1024 * 1024));
        return std::nullopt;
    }
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError) {
        *error = QStringLiteral("not JSON: %1 at byte %2").arg(parse.errorString()).arg(parse.offset);
        return std::nullopt;
    }
    // `object()` of a non-object document is empty. The `isObject` test also refuses a top-level
    // array.
    const QJsonObject root = document.object();
    if (!document.isObject() || root.value(QStringLiteral("format")).toString() != formatName) {
        *error = QStringLiteral("not a step history (no \"format\": \"%1\")").arg(formatName);
        return std::nullopt;
    }
    // A missing or non-integer version reads as -1, which never matches.
    if (root.value(QStringLiteral("version")).toInt(-1) != version) {
        *error = QStringLiteral("a step history of another version than %1").arg(version);
        return std::nullopt;
    }
    const QJsonValue runsValue = root.value(QStringLiteral("runs"));
    if (!runsValue.isArray()) {
        *error = QStringLiteral("\"runs\" must be a list");
        return std::nullopt;
    }
    const QJsonArray list = runsValue.toArray();
    // The run count is checked before any run is read.
    if (list.size() > maximumRuns) {
        *error = QStringLiteral("holds %1 runs, more than %2").arg(list.size()).arg(maximumRuns);
        return std::nullopt;
    }
    QList<StepRun> runs;
    for (int i = 0; i < list.size(); ++i) {
        std::optional<StepRun> run = readRun(list[i], i, error);
        // One bad run discards every run already read; `readRun` has set *error.
        if (!run)
            return std::nullopt;
        runs.append(std::move(*run));
    }
    return runs;
}
