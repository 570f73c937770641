/*
 * Checks that a finished step capture can be saved as a CSV file and as a PNG picture. File
 * dialogs are replaced by a fake whose answer the test sets before each click. Both export buttons
 * stay disabled until a Start has captured. The CSV is read back and its header, row count and
 * first row are checked against the drive's sample registers and the gain boxes. The PNG's size is
 * checked against the plot in device pixels. A path inside a missing folder must give one message
 * while the window stays enabled.
 */
#include "../params/FakeFileDialogs.h"
#include "CurrentLoopWindowRig.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

// The capture leaves the window as a CSV file and a PNG picture.
class CaptureExportTest : public QObject {
    Q_OBJECT
private slots:
    void exportsTheCaptureAndThePlot()
    {
        CurrentLoopWindowRig rig;
        FakeFileDialogs dialogs;
        rig.window->setFileDialogs(&dialogs);
        auto *csv = rig.window->findChild<QPushButton *>(QStringLiteral("exportCsv"));
        auto *png = rig.window->findChild<QPushButton *>(QStringLiteral("exportPicture"));
        QVERIFY(csv && png);
        QVERIFY(!csv->isEnabled() && !png->isEnabled()); // nothing captured yet

        rig.setText(2, QStringLiteral("1"));
        QVERIFY(rig.startAndSettle());
        QVERIFY(csv->isEnabled() && png->isEnabled());

        QTemporaryDir dir;
        dialogs.answer = dir.filePath(QStringLiteral("step.csv"));
        csv->click();
        QFile saved(dialogs.answer);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = saved.readAll().split('\n');
        QCOMPARE(lines.first(), QByteArray("sample,time index,current (A),test current (A),Kp,Ki\r"));
        // One header line, 200 sample rows, and an empty last piece because the file ends in a
        // newline; each line ends in \r before the split.
        QCOMPARE(lines.size(), 1 + 200 + 1);
        // Each row: the sample from the drive's register 5 + t, in amperes.
        const qint16 first = qint16(rig.model().ram(5));
        const QList<QByteArray> row = lines[1].trimmed().split(',');
        QCOMPARE(row.value(0), QByteArray("1"));
        QCOMPARE(row.value(1), QByteArray("0"));
        // A signed raw word of 1024 is 1 A, so 512 gives 0.5 and 0xFE00 gives -0.5.
        QCOMPARE(row.value(2).toDouble(), first / 1024.0);
        // Column 3 is the test current typed as 1; columns 4 and 5 copy the Kp and Ki boxes
        // exactly as shown.
        QCOMPARE(row.value(3), QByteArray("1"));
        QCOMPARE(row.value(4), rig.text(0).toUtf8());
        QCOMPARE(row.value(5), rig.text(1).toUtf8());

        dialogs.answer = dir.filePath(QStringLiteral("step.png"));
        png->click();
        QImage picture(dialogs.answer);
        // The picture is taken in device pixels, so at a ratio of 2 the 437x206 plot gives
        // 874x412.
        QCOMPARE(picture.size(), rig.plot()->size() * rig.plot()->devicePixelRatioF());

        // A place that cannot be written to says why, and the window goes on.
        dialogs.answer = dir.filePath(QStringLiteral("missing/step.csv"));
        csv->click();
        QCOMPARE(rig.messages.shown.size(), 1);
        QVERIFY(rig.messages.shown[0].text.startsWith(QStringLiteral("The capture was not saved to ")));
        QVERIFY(rig.window->isEnabled());
    }
};

QTEST_MAIN(CaptureExportTest)
#include "test_capture_export.moc"
