/*
 * Tests Save To Disk (toolbar 2) and Read From Disk (toolbar 1), and the writing to the drive of
 * what a file loaded. A fake dialog answers with a path in a temporary directory. A parameter file
 * is 21 CRLF-ended lines of "name= value ". A line's position, not its name, decides its register.
 * The helpers read and write raw file bytes, and parameterLines builds files with chosen lines
 * replaced.
 */
#include "ParameterWindowRig.h"
#include "params/ParameterTexts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened yields an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A failed QVERIFY here leaves only this helper; the test goes on and is reported as failed.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A parameter file of `count` lines "name k= value ".
QByteArray parameterLines(int count, const QMap<int, QByteArray> &replaced = {})
{
    QByteArray bytes;
    for (int k = 0; k < count; ++k)
        bytes += replaced.value(k, "name " + QByteArray::number(k) + "= " + QByteArray::number(k) + " ") + "\r\n";
    return bytes;
}
} // namespace

// Save To Disk and Read From Disk, and writing what a file brought.
class ParameterWindowFilesTest : public QObject {
    Q_OBJECT
private slots:
    void savedSetOpensAgainUnchanged()
    {
        QTemporaryDir dir;
        ParameterWindowRig rig;
        // Register 31 holds 1024 per displayed unit: 1536 shows as 1.5.
        rig.model().setRam(31, 1536);
        rig.model().setRam(74, 1030);
        rig.model().setRam(79, 40000);
        rig.click("readdata");
        QVERIFY(rig.settle());

        const QString path = dir.filePath(QStringLiteral("drive.ktp"));
        rig.dialogs.answer = path;
        rig.toolbar(2);
        QCOMPARE(rig.dialogs.filters, QStringList {QStringLiteral("*.ktp")});
        const QByteArray saved = contentsOf(path);
        QVERIFY(saved.startsWith("Current Loop Proportional Gain= 1000 \r\n"
                                 "Current Loop Integral Gain= 200 \r\n"
                                 "PeakCurrent= 1.5 \r\n"));
        // As many decimals as the word needs: 1.006 reads back as 1030, 1.01 would be 1034.
        QVERIFY(saved.contains("\r\nresistance= 1.006 \r\n"));
        // One CRLF per row: 21 rows.
        QCOMPARE(saved.count("\r\n"), 21);

        rig.model().setRam(31, 0);
        rig.click("readdata");
        QVERIFY(rig.settle());
        // The new read replaced the grid; row 2 now shows the drive's 0.
        QCOMPARE(rig.cell(2, 1), QStringLiteral("0"));

        rig.toolbar(1);
        QCOMPARE(rig.dialogs.filters.last(), QStringLiteral("*.ktp;;All Files (*.*)"));
        QCOMPARE(rig.window->openCount(), 1);
        QCOMPARE(rig.grid()->rowCount(), 21);
        QCOMPARE(rig.cell(0, 1), QStringLiteral("1000"));
        QCOMPARE(rig.cell(2, 1), QStringLiteral("1.5"));
        // The grid shows 1.01 for row 19, yet the write below puts back 1030, so the loaded value
        // keeps the file's 1.006 beyond the two shown decimals.
        QCOMPARE(rig.cell(19, 1), QStringLiteral("1.01"));
        // Register 79's 40000 is shown unscaled.
        QCOMPARE(rig.cell(11, 1), QStringLiteral("40000"));
        // Opening a good file shows no message.
        QCOMPARE(rig.messages.shown.size(), 2); // the two reads only

        // The file written back puts every word back as it was read.
        rig.click("writedata");
        QVERIFY(rig.settle());
        QCOMPARE(rig.model().ram(31), quint16(1536));
        QCOMPARE(rig.model().ram(74), quint16(1030));
        QCOMPARE(rig.model().ram(79), quint16(40000));
    }

    // A line's position decides its register; its name is shown and kept
    // until the window closes, through reads and saves.
    void fileBringsNamesAndValuesByPosition()
    {
        QTemporaryDir dir;
        ParameterWindowRig rig;
        const QString path = dir.filePath(QStringLiteral("mine.ktp"));
        // 22 lines are accepted; row 0 and row 2 carry their own names, and row 2 has no space
        // after "=".
        writeFile(path, parameterLines(22, {{0, "PeakCurrent= 1.5"}, {2, "Proportional gain=.5"}}));

        rig.dialogs.answer = path;
        rig.toolbar(1);
        QVERIFY(rig.window->dataLoaded());
        QCOMPARE(rig.cell(0, 0), QStringLiteral("PeakCurrent"));
        QCOMPARE(rig.cell(0, 1), QStringLiteral("1.5"));
        QCOMPARE(rig.cell(2, 0), QStringLiteral("Proportional gain"));
        QCOMPARE(rig.cell(2, 1), QStringLiteral("0.5"));
        // The range text belongs to the row's position, whatever name the file gave it.
        QCOMPARE(rig.cell(2, 2), QStringLiteral("0.1--8.2 Unit0.1A"));
        QCOMPARE(rig.cell(20, 0), QStringLiteral("name 20"));

        rig.click("writedata");
        QVERIFY(rig.settle());
        QCOMPARE(rig.model().ram(0), quint16(2));    // 1.5 to a plain register, tie to even
        QCOMPARE(rig.model().ram(31), quint16(512)); // 0.5 A
        // Row 20's value 20 went to register 148.
        QCOMPARE(rig.model().ram(148), quint16(20));

        // A later read takes values from the drive but keeps the names the file brought.
        rig.model().setRam(0, 1234);
        rig.click("readdata");
        QVERIFY(rig.settle());
        QCOMPARE(rig.cell(0, 0), QStringLiteral("PeakCurrent"));
        QCOMPARE(rig.cell(0, 1), QStringLiteral("1234"));

        const QString again = dir.filePath(QStringLiteral("again.ktp"));
        rig.dialogs.answer = again;
        rig.toolbar(2);
        // The save writes the names kept from the file, and row 2 as ".5" although the grid shows
        // "0.5".
        QVERIFY(contentsOf(again).startsWith("PeakCurrent= 1234 \r\nname 1= 1 \r\nProportional gain= .5 \r\n"));
    }

    // A file that is not a parameter file changes nothing and says why; a
    // cancelled dialog says nothing.
    void openThatChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("contents");   // empty: no such file
        QTest::addColumn<QString>("reason");
        // 20 lines fail; the reason text names the line where the file ended.
        QTest::newRow("20 lines") << parameterLines(20) << "it ends after line 20, a parameter file has 21 lines";
        QTest::newRow("line without =") << parameterLines(21, {{11, "Idle time"}}) << "line 12 has no \"=\"";
        QTest::newRow("no number") << parameterLines(21, {{4, "Amplitude 1= x"}}) << "line 5 has no number after \"=\"";
        // Empty contents: bad.ktp is never written, so the open meets a missing file.
        QTest::newRow("no such file") << QByteArray() << "";
        // "cancel" stands for a cancelled dialog: the answer is cleared below.
        QTest::newRow("dialog cancelled") << QByteArray("cancel") << "";
    }
    void openThatChangesNothing()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        ParameterWindowRig rig;
        const QString good = dir.filePath(QStringLiteral("good.ktp"));
        // A good set is loaded first, so any change by the failed open would show.
        writeFile(good, parameterLines(21));
        rig.dialogs.answer = good;
        rig.toolbar(1);
        QCOMPARE(rig.window->openCount(), 1);

        const QString bad = dir.filePath(QStringLiteral("bad.ktp"));
        if (contents == "cancel")
            rig.dialogs.answer.clear();
        else {
            rig.dialogs.answer = bad;
            if (!contents.isEmpty())
                writeFile(bad, contents);
        }
        // Names and values are saved before the second open, to compare after it.
        const QStringList names = rig.window->paramName();
        const ParameterValues values = rig.window->paramValue();
        rig.toolbar(1);

        // A failed or cancelled open does not add to the open count.
        QCOMPARE(rig.window->openCount(), 1);
        QCOMPARE(rig.window->paramName(), names);
        QVERIFY(rig.window->paramValue() == values);
        QCOMPARE(rig.grid()->rowCount(), 21);
        QCOMPARE(rig.cell(5, 0), QStringLiteral("name 5"));
        QCOMPARE(rig.cell(5, 1), QStringLiteral("5"));
        if (contents == "cancel") {
            QVERIFY(rig.messages.shown.isEmpty());
            return;
        }
        QCOMPARE(rig.messages.shown.size(), 1);
        QCOMPARE(rig.messages.shown[0].title, QStringLiteral("Prompt"));
        QCOMPARE(rig.messages.shown[0].icon, MessageIcon::Warning);
        QVERIFY(rig.messages.shown[0].text.startsWith(QDir::toNativeSeparators(bad) + " was not opened as a parameter file: "));
        // With no reason given, as for a missing file, only the message's start is checked.
        if (!reason.isEmpty())
            QVERIFY2(rig.messages.shown[0].text.endsWith(reason + "."), qPrintable(rig.messages.shown[0].text));
    }

    void failedSaveSaysSo()
    {
        QTemporaryDir dir;
        ParameterWindowRig rig;
        rig.click("readdata");
        QVERIFY(rig.settle());
        rig.messages.shown.clear();

        // An empty answer is a cancelled save: no message.
        rig.dialogs.answer.clear();
        rig.toolbar(2);
        QVERIFY(rig.messages.shown.isEmpty());

        // The "missing" directory does not exist, so the file cannot be created.
        const QString path = dir.filePath(QStringLiteral("missing/drive.ktp"));
        rig.dialogs.answer = path;
        rig.toolbar(2);
        QCOMPARE(rig.messages.shown.size(), 1);
        QVERIFY(rig.messages.shown[0].text.startsWith("The parameters were not saved to " + QDir::toNativeSeparators(path) + ": "));
        QCOMPARE(rig.messages.shown[0].icon, MessageIcon::Warning);
        // The failed save leaves no file behind.
        QVERIFY(!QFile::exists(path));
    }

    // Values that cannot go into a register are refused as a whole, before
    // anything is sent, so the drive is never left half-written.
    void writeRamRefusesValuesThatDoNotFit()
    {
        QTemporaryDir dir;
        ParameterWindowRig rig;
        const QString path = dir.filePath(QStringLiteral("edited.ktp"));
        // Rows 2, 11 and 13 do not fit: 100 × 1024 = 102400, -3 is negative, 70000 exceeds 65535.
        // Rows 19 and 0 sit just inside the limits.
        writeFile(path, parameterLines(21, {{2, "PeakCurrent= 100"}, {11, "Idle time=-3"}, {13, "Electronic Damp= 70000"},
                                            {19, "resistance= 63.99"}, {0, "Gain= 65535"}}));
        rig.dialogs.answer = path;
        rig.toolbar(1);

        rig.click("writedata");
        QVERIFY(rig.settle());
        // No byte reached the port: the whole set was refused before sending.
        QVERIFY(rig.port.written.isEmpty());
        QCOMPARE(rig.messages.shown.size(), 1);
        QCOMPARE(rig.messages.shown[0].text,
                 QStringLiteral("Nothing was written to the drive. These values do not fit a drive register "
                                "(0 to 65535 after scaling):\nPeakCurrent = 100\nIdle time = -3\nElectronic Damp = 70000"));
        QCOMPARE(rig.messages.shown[0].icon, MessageIcon::Warning);
        QVERIFY(rig.window->isEnabled());
        QCOMPARE(rig.label(), QStringLiteral("Read/Write "));

        // Mended in the file, the same set goes out whole, the limits included.
        writeFile(path, parameterLines(21, {{19, "resistance= 63.99"}, {0, "Gain= 65535"}}));
        // The dialog still answers with the same path, so this reloads the mended file.
        rig.toolbar(1);
        rig.click("writedata");
        QVERIFY(rig.settle());
        QCOMPARE(rig.writeRequests().size(), 21);
        QCOMPARE(rig.model().ram(0), quint16(65535));
        // Row 19 goes to register 74: 63.99 × 1024 = 65525.76, rounded to 65526.
        QCOMPARE(rig.model().ram(74), quint16(65526));
    }
};

QTEST_MAIN(ParameterWindowFilesTest)
#include "test_parameter_window_files.moc"
