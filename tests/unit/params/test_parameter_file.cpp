/*
 * Tests ParameterFile, which turns a ParameterFileContent of 21 names and values into "name= value
 * " lines that end in CR LF, and reads such lines back by position. Parsing works from any
 * QIODevice; here it is fed from in-memory QBuffers, so bad input can be built without touching
 * the disk. Reads and writes by path go through temporary directories. The save tests check that a
 * save replaces a whole file, and that a save which runs out of space leaves the old file and no
 * other file behind; the lack of space is forced with a file size limit.
 */
#include "params/ParameterFile.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace {
// Adds the chosen line end after every line, the last one too, so a test chops it off to build a
// file without a final line end; toLatin1 keeps one byte per character.
QByteArray linesOf(const QStringList &lines, const char *end = "\r\n")
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += line.toLatin1() + end;
    return bytes;
}

// A well-formed file: "name k= k " for rows 0-20.
QStringList numberedLines(int count)
{
    // Line k carries k both in its name and as its value, so a test can tell from either one which
    // line landed in which row.
    QStringList lines;
    for (int k = 0; k < count; ++k)
        lines << QStringLiteral("name %1= %1 ").arg(k);
    return lines;
}

// Wraps the bytes in a read-only QBuffer so that ParameterFile::parse reads them as it would read
// a file.
ParameterFile::ReadResult parse(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return ParameterFile::parse(buffer);
}

QByteArray contentsOf(const QString &path)
{
    // Gives an empty array when the file cannot be opened, so a comparison with real contents then
    // fails.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class ParameterFileTest : public QObject {
    Q_OBJECT
private slots:
    void writesTheDocumentedLines()
    {
        // Starts from the default names with every value zero; 1.5 and 0.5 show the file form,
        // including .5 without a leading zero. CR LF and bare LF both count 21, which shows that
        // each line, the last included, ends in CR LF and that no LF stands alone.
        ParameterFileContent content {parameterNames(), {}};
        content.values[0] = 1000;
        content.values[1] = 200;
        content.values[2] = 1.5f;
        content.values[19] = 0.5f;
        const QByteArray bytes = ParameterFile::format(content);
        QVERIFY(bytes.startsWith("Current Loop Proportional Gain= 1000 \r\n"
                                 "Current Loop Integral Gain= 200 \r\n"
                                 "PeakCurrent= 1.5 \r\n"
                                 "MircoStep= 0 \r\n"));
        QVERIFY(bytes.endsWith("resistance= .5 \r\nENA Reset= 0 \r\n"));
        QCOMPARE(bytes.count("\r\n"), 21);
        QCOMPARE(bytes.count('\n'), 21);
    }

    void roundTripKeepsNamesAndValues()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("set.ktp"));
        // Mixes a renamed row, an unsigned value above 32767, a negative fraction, a seven-digit
        // integer and values below one; each must come back equal after a write and a read.
        ParameterFileContent saved {parameterNames(), {}};
        saved.names[3] = QStringLiteral("Micro step (my motor)");
        saved.values[0] = 40000;
        saved.values[2] = 0.12f;
        saved.values[19] = 1.01f;
        saved.values[5] = -0.5f;
        saved.values[7] = 1234567;
        QCOMPARE(ParameterFile::write(path, saved), QString());

        const auto read = ParameterFile::read(path);
        QVERIFY2(read.content, qPrintable(read.error));
        QCOMPARE(read.content->names, saved.names);
        QVERIFY(read.content->values == saved.values);
    }

    // A hand-written value with more digits than its register word needs is
    // saved shorter; the saved file must still send the same word.
    void handWrittenDigitsKeepTheirWord()
    {
        // Every line gets the value 0 except row 2, whose 3.402828 has more digits than its word
        // needs: 3.402828 × 1024 is about 3484.5, which rounds to 3484. The saved text must still
        // give 3484, and saving a second time must give the same bytes.
        QStringList lines = parameterNames();
        for (QString &line : lines)
            line += QStringLiteral("= 0 ");
        lines[2] = QStringLiteral("PeakCurrent=3.402828");
        const auto first = parse(linesOf(lines));
        QVERIFY2(first.content, qPrintable(first.error));
        const QByteArray saved = ParameterFile::format(*first.content);
        const auto second = parse(saved);
        QVERIFY2(second.content, qPrintable(second.error));
        const ParameterInfo &peak = parameterSet()[2];
        QCOMPARE(peak.registerWord(first.content->values[2]), std::optional<quint16>(3484));
        QCOMPARE(peak.registerWord(second.content->values[2]), std::optional<quint16>(3484));
        QCOMPARE(ParameterFile::format(*second.content), saved);
    }

    void readsByPosition_data()
    {
        // Rows are filled by line position, not by name: the swapped file puts "name 2" in row 0,
        // a 22nd line is ignored, and bare LF or a missing final line end still give 21 rows. The
        // second set shows that the name is everything before the first = with its blanks kept,
        // and that a second = ends the value.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("name");
        QTest::addColumn<float>("value");

        QStringList swapped = numberedLines(21);
        swapped.swapItemsAt(0, 2);
        QTest::newRow("lines in another order") << linesOf(swapped) << 0 << "name 2" << 2.0f;
        QTest::newRow("22 lines, the last ignored") << linesOf(numberedLines(22)) << 20 << "name 20" << 20.0f;
        QTest::newRow("line feeds only") << linesOf(numberedLines(21), "\n") << 20 << "name 20" << 20.0f;
        QTest::newRow("no line end after the last")
            << linesOf(numberedLines(21)).chopped(2) << 20 << "name 20" << 20.0f;

        QStringList halves = numberedLines(21);
        halves[0] = QStringLiteral("a=.5");
        halves[1] = QStringLiteral("b= .5 ");
        halves[2] = QStringLiteral("c=0.5");
        halves[3] = QStringLiteral("d= 7 =8");
        halves[4] = QStringLiteral(" spaced name =-3");
        const QByteArray halvesFile = linesOf(halves);
        QTest::newRow(".5") << halvesFile << 0 << "a" << 0.5f;
        QTest::newRow(" .5 ") << halvesFile << 1 << "b" << 0.5f;
        QTest::newRow("0.5") << halvesFile << 2 << "c" << 0.5f;
        QTest::newRow("second = ends the value") << halvesFile << 3 << "d" << 7.0f;
        QTest::newRow("name kept as written, negative value") << halvesFile << 4 << " spaced name " << -3.0f;
    }
    void readsByPosition()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, row);
        QFETCH(QString, name);
        QFETCH(float, value);
        const auto read = parse(bytes);
        QVERIFY2(read.content, qPrintable(read.error));
        QCOMPARE(read.content->names.size(), 21);
        QCOMPARE(read.content->names[row], name);
        QCOMPARE(read.content->values[row], value);
    }

    void refusesWhatIsNotAParameterFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");

        QTest::newRow("20 lines") << linesOf(numberedLines(20)) << "it ends after line 20, a parameter file has 21 lines";
        QTest::newRow("empty") << QByteArray() << "it is empty";
        QStringList lines = numberedLines(21);
        lines[11] = QStringLiteral("Idle time");
        QTest::newRow("line without =") << linesOf(lines) << "line 12 has no \"=\"";
        lines = numberedLines(21);
        lines[4] = QStringLiteral("Amplitude 1=");
        QTest::newRow("nothing after =") << linesOf(lines) << "line 5 has no number after \"=\"";
        lines[4] = QStringLiteral("Amplitude 1= 12abc");
        QTest::newRow("not a number") << linesOf(lines) << "line 5 has no number after \"=\"";
        QTest::newRow("binary without line ends") << QByteArray(200 * 1024, 'x') << "line 1 is too long";
    }
    void refusesWhatIsNotAParameterFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        const auto read = parse(bytes);
        QVERIFY(!read.content);
        QCOMPARE(read.error, error);
    }

    void missingFileIsReported()
    {
        // Only a non-empty error is required here, whatever its wording.
        QTemporaryDir dir;
        const auto read = ParameterFile::read(dir.filePath(QStringLiteral("absent.ktp")));
        QVERIFY(!read.content);
        QVERIFY(!read.error.isEmpty());
    }

    void saveReplacesAWholeFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("set.ktp"));
        // The old file is 4000 bytes, longer than the new contents, so any leftover tail after the
        // save would show up as a mismatch with what format produces.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(4000, 'z'));
        old.close();

        const ParameterFileContent content {parameterNames(), parameterDefaults()};
        QCOMPARE(ParameterFile::write(path, content), QString());
        QCOMPARE(contentsOf(path), ParameterFile::format(content));
    }

    void failedSaveLeavesTheOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("set.ktp"));
        const ParameterFileContent original {parameterNames(), parameterDefaults()};
        QCOMPARE(ParameterFile::write(path, original), QString());
        const QByteArray before = contentsOf(path);

        // A disk that fills up half way: no file may grow beyond 100 bytes.
        ParameterFileContent changed = original;
        changed.values[0] = 1234;
        // Ignores SIGXFSZ so that writing past the limit fails with an error instead of ending the
        // test process. The old handler and the old limit are both restored before any check runs,
        // so they cannot reach later tests.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit previousLimit {};
        getrlimit(RLIMIT_FSIZE, &previousLimit);
        rlimit small = previousLimit;
        // Only the soft limit is lowered, so it can be raised back to the saved value afterwards.
        small.rlim_cur = 100;
        setrlimit(RLIMIT_FSIZE, &small);
        const QString error = ParameterFile::write(path, changed);
        setrlimit(RLIMIT_FSIZE, &previousLimit);
        std::signal(SIGXFSZ, previousHandler);

        QVERIFY(!error.isEmpty());
        QCOMPARE(contentsOf(path), before);
        // The folder must hold only set.ktp, so no partial or temporary file from the failed save
        // may remain.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList {QStringLiteral("set.ktp")});
    }

    void saveIntoMissingFolderFails()
    {
        QTemporaryDir dir;
        // A path whose folders do not exist must return an error text rather than an empty one.
        QVERIFY(!ParameterFile::write(dir.filePath(QStringLiteral("no/such/set.ktp")),
                                      {parameterNames(), parameterDefaults()})
                     .isEmpty());
    }
};

// Runs the slots without a GUI application object; the moc include after it supplies the
// meta-object code for the class declared here.
QTEST_GUILESS_MAIN(ParameterFileTest)
#include "test_parameter_file.moc"
