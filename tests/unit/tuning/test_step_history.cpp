/*
 * Tests for StepHistory, which holds up to capacity runs under ids that stay stable and emits
 * changed on each add, and for StepHistoryFile, which writes runs as a JSON document and reads
 * them back or refuses them with a reason. Helpers build runs with fixed samples and time so round
 * trips can be compared exactly. fileWith edits a single field in a correctly written file so that
 * each refusal case differs from valid input in one place only.
 */
#include "tuning/StepHistory.h"
#include "tuning/StepHistoryFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace {
// Rises linearly to top over 20 samples and then holds, e.g. t = 10 gives top * 0.5.
QVector<float> ramp(float top)
{
    QVector<float> samples(200);
    for (int t = 0; t < samples.size(); ++t)
        samples[t] = top * std::min(1.0f, t / 20.0f);
    return samples;
}

// Only the gains vary; test current, source and a UTC time with milliseconds are fixed so round
// trips can be compared field by field.
StepRun runWith(float kp, float ki = 200)
{
    return StepRun::of(ramp(1.0f), kp, ki, 1.0f, QStringLiteral("Start"),
                       QDateTime(QDate(2026, 12, 15), QTime(9, 30, 12, 345), Qt::UTC));
}

// A file of one run, with one field of that run replaced.
QByteArray fileWith(const char *key, const QJsonValue &value)
{
    // Starts from a run written by StepHistoryFile itself, so every field other than the edited
    // one is valid.
    QJsonObject run = QJsonDocument::fromJson(StepHistoryFile::write({runWith(1000)})).object()
                          .value(QStringLiteral("runs")).toArray().first().toObject();
    // An undefined value removes the key, as in the "no time" row.
    if (value.isUndefined())
        run.remove(QLatin1String(key));
    else
        run.insert(QLatin1String(key), value);
    // Rebuilt with format marker and version 1, which read accepts; version 2 is refused in the
    // "another version" row.
    QJsonObject root {{QStringLiteral("format"), QStringLiteral("tunevo-step-history")},
                      {QStringLiteral("version"), 1},
                      {QStringLiteral("runs"), QJsonArray {run}}};
    return QJsonDocument(root).toJson();
}
} // namespace

class StepHistoryTest : public QObject {
    Q_OBJECT
private slots:
    // The last 200 runs are kept; a run keeps its id while it is kept.
    void keepsTheLatestRunsWithStableIds()
    {
        StepHistory history;
        QSignalSpy changed(&history, &StepHistory::changed);
        const int first = history.add(runWith(1));
        const int second = history.add(runWith(2));
        // kp runs from 3 to capacity + 1, so with the first two runs capacity + 1 runs are added
        // and the oldest one drops out.
        for (int kp = 3; kp <= StepHistory::capacity + 1; ++kp)
            history.add(runWith(float(kp)));
        QCOMPARE(history.runCount(), StepHistory::capacity);
        // changed fires once for every add, including the add that dropped the first run.
        QCOMPARE(changed.count(), StepHistory::capacity + 1);
        QCOMPARE(history.find(first), nullptr);
        QCOMPARE(history.find(second)->kp, 2.0f);
        QCOMPARE(history.runAt(0).kp, 2.0f);
        // After the drop the second run sits at index 0 and is still found by the id add returned
        // for it.
        QCOMPARE(history.indexOf(second), 0);
    }

    void savedHistoryOpensTheSame()
    {
        // The second run has a fractional kp, a ki of 0, another source and a negative sample, all
        // of which must survive the round trip.
        QList<StepRun> runs {runWith(1000, 200), runWith(2500.5f, 0)};
        runs[1].source = QStringLiteral("Search");
        runs[1].stepResponse[7] = -0.5f;
        QString error;
        const auto opened = StepHistoryFile::read(StepHistoryFile::write(runs), &error);
        QVERIFY2(opened, qPrintable(error));
        QCOMPARE(opened->size(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(opened->at(i).stepResponse, runs[i].stepResponse);
            QCOMPARE(opened->at(i).kp, runs[i].kp);
            QCOMPARE(opened->at(i).ki, runs[i].ki);
            QCOMPARE(opened->at(i).testCurrent, 1.0f);
            QCOMPARE(opened->at(i).taken, runs[i].taken);
            QCOMPARE(opened->at(i).source, runs[i].source);
            QCOMPARE(opened->at(i).metrics.riseSamples, runs[i].metrics.riseSamples);
        }
        // The figures travel with the file for other readers.
        const QJsonObject written = QJsonDocument::fromJson(StepHistoryFile::write(runs)).object()
                                        .value(QStringLiteral("runs")).toArray().first().toObject();
        // The computed metrics are written into each run object as plain numbers next to the full
        // array of 200 samples.
        QCOMPARE(written.value(QStringLiteral("riseSamples")).toDouble(), double(*runs[0].metrics.riseSamples));
        QCOMPARE(written.value(QStringLiteral("samples")).toArray().size(), 200);
    }

    // A run opened from a file says so wherever it is shown, and its source
    // text stays on one line (the support bundle lists runs line by line).
    void openedRunsAreMarkedAndTheirSourceStaysOnOneLine()
    {
        QList<StepRun> runs {runWith(0, 5)};
        runs[0].source = QStringLiteral("Start\ncapture 9, taken 2020-01-01\r\u2028x");
        QCOMPARE(runs[0].shownSource(), QStringLiteral("Start capture 9, taken 2020-01-01  x"));
        QString error;
        const auto opened = StepHistoryFile::read(StepHistoryFile::write(runs), &error);
        QVERIFY2(opened, qPrintable(error));
        // read sets fromFile on what it returns, and shownSource then appends " (from file)",
        // while the stored source stays unchanged for saving again.
        QVERIFY(opened->at(0).fromFile);
        QCOMPARE(opened->at(0).shownSource(), QStringLiteral("Start capture 9, taken 2020-01-01  x (from file)"));
        QCOMPARE(opened->at(0).source, runs[0].source); // saved again as it came
        // Writing and reading leave the in-memory originals unmarked.
        QVERIFY(!runs[0].fromFile);
    }

    void refusesWhatIsNotAHistory_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        // The reason column needs to be only a substring of the error text.
        QTest::newRow("not JSON") << QByteArray("Kp=1000\n") << QStringLiteral("not JSON");
        QTest::newRow("another JSON") << QByteArray("{\"runs\": []}") << QStringLiteral("not a step history");
        QTest::newRow("another version")
            << QByteArray("{\"format\": \"tunevo-step-history\", \"version\": 2, \"runs\": []}")
            << QStringLiteral("another version");
        // The error for an out-of-range gain names both kp and ki.
        QTest::newRow("gain beyond a register") << fileWith("kp", 70000) << QStringLiteral("run 1: kp and ki");
        QTest::newRow("test current above 5 A") << fileWith("testCurrent", 6) << QStringLiteral("run 1: testCurrent");
        QTest::newRow("no time") << fileWith("taken", QJsonValue::Undefined) << QStringLiteral("run 1: taken");
        // Runs are counted from 1 in errors, and so are samples: "sample 2" is the second array
        // entry.
        QTest::newRow("no samples") << fileWith("samples", QJsonArray {}) << QStringLiteral("run 1: holds 0 samples");
        QTest::newRow("a sample that is text") << fileWith("samples", QJsonArray {0.1, "x"})
                                               << QStringLiteral("run 1: sample 2");
        QTest::newRow("a sample beyond the capture's range") << fileWith("samples", QJsonArray {0.1, 40.0})
                                                             << QStringLiteral("run 1: sample 2");
        // These bytes are not JSON either, so the "larger than" reason shows the size check takes
        // precedence over parsing.
        QTest::newRow("larger than allowed") << QByteArray(StepHistoryFile::maximumBytes + 1, ' ')
                                             << QStringLiteral("larger than");
    }
    void refusesWhatIsNotAHistory()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QString error;
        // A failed read returns an empty result and fills the error string.
        QVERIFY(!StepHistoryFile::read(bytes, &error));
        QVERIFY2(error.contains(reason), qPrintable(error));
    }
};

// Creates a core application without a GUI, where StepHistory's changed signal is spied on.
QTEST_GUILESS_MAIN(StepHistoryTest)
#include "test_step_history.moc"
