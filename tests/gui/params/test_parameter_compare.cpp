/*
 * Runs the parameter window's "Compare with drive" action against the simulated drive in virtual
 * time, through ParameterWindowRig. Most tests write a parameter file with ParameterFile::format
 * into a temporary folder and load it through the fake open dialog (toolbar button 1). They then
 * trigger the "compareWithDrive" action, let the rig settle, and read the resulting
 * ParameterCompareView through CompareViewReader. The check-after-Write-RAM choice lives in
 * QSettings. initTestCase points QSettings at the temporary folder, and init turns the choice off
 * before every test, so no test sees another's setting.
 */
#include "ParameterWindowRig.h"
#include "params/CompareSettings.h"
#include "params/ParameterFile.h"
#include "params/RamChanges.h"
#include "params/gui/ParameterCompareView.h"

#include <QCheckBox>
#include <QLabel>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace {
// Registers of the parameter set, in the order the window reads and writes them.
const QList<int> parameterRegisters {0, 1, 31, 32, 64, 65, 68, 69, 72, 73, 78, 79, 80, 153, 255, 149, 150, 151, 152, 74, 148};

const QString cableMessage = QStringLiteral("Please check if the communication cable or the drive is ok\uFF01");

// The table's Difference column, the last.
constexpr int differenceColumn = 5;

// Delivers the pending DeferredDelete events at once, so a window or view whose deletion was
// posted is destroyed before the next check and QPointers to it, such as rig.window, read null.
void deleteClosedWindows()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The compare view of the rig's window, with what it shows.
struct CompareViewReader {
    // Null when the rig's window is gone or has no compare view yet; tests check it before use
    // where no view is expected.
    ParameterCompareView *view = nullptr;

    // Finds the view once, at construction: a reader does not follow a view opened later, so tests
    // build a new reader after closing one.
    explicit CompareViewReader(const ParameterWindowRig &rig)
        : view(rig.window ? rig.window->findChild<ParameterCompareView *>() : nullptr)
    {
    }
    // Looked up by object name on every call; needs a non-null view.
    QTableWidget *table() const { return view->findChild<QTableWidget *>(QStringLiteral("compareTable")); }
    // Columns as the tests read them: 0 the parameter name, 1 the register number, 2 the set's
    // value with its register word in brackets, 3 the drive's value likewise, 5 the Difference
    // text.
    QString cell(int row, int column) const { return table()->item(row, column)->text(); }
    // Rows whose Difference column says something.
    QMap<int, QString> marks() const
    {
        // Row index to Difference text; rows with empty text are left out, so an empty map means
        // that no row is marked.
        QMap<int, QString> marked;
        for (int row = 0; row < table()->rowCount(); ++row) {
            if (!cell(row, differenceColumn).isEmpty())
                marked.insert(row, cell(row, differenceColumn));
        }
        return marked;
    }
    // Buttons are found by object name, such as "writeDifferences" and "takeDriveValues".
    QPushButton *button(const char *name) const { return view->findChild<QPushButton *>(QLatin1String(name)); }
};
} // namespace

// "Compare with drive…" of the parameter window: the grid beside the drive,
// writing only what differs and reading it back, taking the drive's values.
class ParameterCompareTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before all tests; the temporary folder must exist because both the settings and
    // the parameter files go into it.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The choice kept between runs goes to this test's own folder.
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("settings")));
    }
    // Runs before each test function; without it, a test that turns the choice on would make later
    // Write RAM clicks read back and open a view.
    void init() { CompareSettings::setCheckAfterWriteRam(false); }

    // Rows 2, 11 and 19 of the file differ from the drive, and these rows are registers 31, 79 and
    // 74 in parameterRegisters. The compare only reads, and Write differences writes just those
    // three and then reads all 21 back.
    void threeChangedValuesAreWrittenAndReadBack()
    {
        ParameterWindowRig rig;
        RamChanges ramChanges;
        // The link reports each register write with a confirmed flag; RamChanges turns these into
        // the parameter names checked near the end.
        rig.link.setWriteObserver(
            [&ramChanges](quint16 reg, quint16 value, bool confirmed) { ramChanges.written(reg, value, confirmed); });
        openFileWithThreeChanges(rig);

        compare(rig);
        // Checked before any virtual time passes: the window is disabled as soon as the compare
        // starts.
        QVERIFY(!rig.window->isEnabled());
        QCOMPARE(rig.label(), QStringLiteral("Data from the drive returns, please wait..."));
        QVERIFY(rig.settle());
        QVERIFY(rig.window->isEnabled());
        QCOMPARE(rig.label(), QStringLiteral("Read/Write "));
        // The compare reads every register with function 3, in the window's own order.
        QCOMPARE(rig.requestedRegisters(3), parameterRegisters);
        QVERIFY(rig.writeRequests().isEmpty());
        QVERIFY(rig.messages.shown.isEmpty());

        CompareViewReader view(rig);
        QVERIFY(view.view && view.view->isVisible());
        QCOMPARE(view.view->windowTitle(), QStringLiteral("Compare with drive: 3 of 21 differ"));
        // Three rows of 21 differ, matching the title's "3 of 21".
        QCOMPARE(view.marks(), (QMap<int, QString> {{2, "differs"}, {11, "differs"}, {19, "differs"}}));
        QCOMPARE(view.cell(2, 0), QStringLiteral("PeakCurrent"));
        QCOMPARE(view.cell(2, 1), QStringLiteral("31"));
        // Register words are the value times 1024 here: 1.5 gives 1536, while the drive's 1024
        // shows as 1. Likewise 0.5 in row 19 becomes the 512 written below.
        QCOMPARE(view.cell(2, 2), QStringLiteral("1.5 (1536)"));
        QCOMPARE(view.cell(2, 3), QStringLiteral("1 (1024)"));
        QCOMPARE(view.cell(2, 4), QStringLiteral("1"));
        QCOMPARE(view.cell(11, 2), QStringLiteral("3000"));
        QCOMPARE(view.cell(11, 3), QStringLiteral("2000"));
        // A marked row is coloured unlike an unmarked neighbour.
        QVERIFY(view.table()->item(11, 0)->background() != view.table()->item(10, 0)->background());
        // The grid still shows the file.
        QCOMPARE(rig.cell(2, 1), QStringLiteral("1.5"));

        // Clears the requests and byte times, so that the checks below see only the
        // write-and-read-back traffic and requestStarts begins at a request's first byte.
        rig.port.requests.clear();
        rig.port.writeTimes.clear();
        view.button("writeDifferences")->click();
        QVERIFY(!view.view->isEnabled());
        QVERIFY(rig.settle());

        // Only the three differing rows are written, in grid order, with their scaled words.
        QCOMPARE(rig.writeRequests(), (QList<QPair<int, int>> {{31, 1536}, {79, 3000}, {74, 512}}));
        // Every register is read back, not only those written.
        QCOMPARE(rig.requestedRegisters(3), parameterRegisters);
        // A write takes 8 ms on the line, W, the pass wait and W again; 50 ms
        // follow each write but the last, and the read-back comes at once.
        const QList<qint64> starts = requestStarts(rig);
        // Three writes followed by the 21 reads of the read-back.
        QCOMPARE(starts.size(), 3 + 21);
        // Between writes: 8 + 7 + 1 + 7 + 50 = 73 ms, allowing 1 ms of slack.
        for (int i = 1; i < 3; ++i) {
            QVERIFY2(starts[i] - starts[i - 1] >= 8 + 7 + 1 + 7 + 50, qPrintable(QString::number(starts[i] - starts[i - 1])));
            QVERIFY2(starts[i] - starts[i - 1] <= 8 + 7 + 1 + 7 + 50 + 1, qPrintable(QString::number(starts[i] - starts[i - 1])));
        }
        // From the last write to the first read: at least 23 ms but less than 73, so the 50 ms
        // pause is not spent after the last write.
        QVERIFY2(starts[3] - starts[2] >= 8 + 7 + 1 + 7, qPrintable(QString::number(starts[3] - starts[2])));
        QVERIFY2(starts[3] - starts[2] < 8 + 7 + 1 + 7 + 50, qPrintable(QString::number(starts[3] - starts[2])));

        // The simulated drive now holds the written words.
        QCOMPARE(rig.model().ram(31), quint16(1536));
        QCOMPARE(rig.model().ram(79), quint16(3000));
        QCOMPARE(rig.model().ram(74), quint16(512));
        QCOMPARE(view.view->windowTitle(), QStringLiteral("Compare with drive: 0 of 21 differ"));
        QCOMPARE(view.marks(), (QMap<int, QString> {{2, "written, read back equal"}, {11, "written, read back equal"},
                                                    {19, "written, read back equal"}}));
        // Disabled because nothing is left to write.
        QVERIFY(!view.button("writeDifferences")->isEnabled());
        QVERIFY(view.view->isEnabled());
        QVERIFY(rig.window->isEnabled());
        // Names in write order, taken from the observer's reports.
        QCOMPARE(ramChanges.names(), (QStringList {"PeakCurrent", "Idle time", "resistance"}));
        QVERIFY(rig.messages.shown.isEmpty());
        // The grid keeps the file's value; only the compare view shows the drive's.
        QCOMPARE(rig.cell(2, 1), QStringLiteral("1.5"));
    }

    // A drive with a limit of its own echoes the write but keeps less: the
    // read-back shows it; taking the drive's values then writes nothing.
    void aClampedValueStillDiffersAfterWriting()
    {
        ParameterWindowRig rig;
        // Register 79 is capped at 2500, so writing 3000 is echoed but 2500 is kept.
        rig.model().clampWrites(79, 2500);
        openFileWithThreeChanges(rig);
        compare(rig);
        QVERIFY(rig.settle());
        CompareViewReader view(rig);
        view.button("writeDifferences")->click();
        QVERIFY(rig.settle());

        // All three writes still go out; the cap shows only in the read-back.
        QCOMPARE(rig.writeRequests().size(), 3);
        QCOMPARE(view.view->windowTitle(), QStringLiteral("Compare with drive: 1 of 21 differ"));
        QCOMPARE(view.marks(), (QMap<int, QString> {{2, "written, read back equal"}, {11, "written, drive holds another value"},
                                                    {19, "written, read back equal"}}));
        QCOMPARE(view.cell(11, 2), QStringLiteral("3000"));
        QCOMPARE(view.cell(11, 3), QStringLiteral("2500"));
        // Still enabled because row 11 still differs.
        QVERIFY(view.button("writeDifferences")->isEnabled());

        rig.port.requests.clear();
        // Taking the drive's values uses the words already read back, which is why no request goes
        // on the wire.
        view.button("takeDriveValues")->click();
        QVERIFY(rig.settle());
        QVERIFY(rig.port.requests.isEmpty());
        QCOMPARE(rig.grid()->rowCount(), 21);
        QCOMPARE(rig.cell(11, 1), QStringLiteral("2500"));
        QCOMPARE(rig.cell(2, 1), QStringLiteral("1.5"));
        // The window's value store, not only the grid text, takes the drive's 2500.
        QCOMPARE(rig.window->paramValue()[11], 2500.0f);
        QCOMPARE(view.view->windowTitle(), QStringLiteral("Compare with drive: 0 of 21 differ"));
        QVERIFY(view.marks().isEmpty());
    }

    // A write the drive does not take is named as such, and the read-back of
    // all 21 registers shows it and a register changed meanwhile. The rows
    // carry the register map's names, a renamed one its own beside.
    void aWriteNotTakenIsNamedAndReadBack_data()
    {
        // true makes each PeakCurrent write draw an exception reply; false drops the replies, but
        // the drive still carries out the write.
        QTest::addColumn<bool>("refused");    // refused by the drive, or carried out with no reply
        QTest::addColumn<int>("peakAfter");
        QTest::addColumn<QString>("peakMark");
        QTest::addColumn<int>("differing");
        // Refused: register 31 keeps 1024, so row 2 differs along with row 0, which is changed
        // below: 2 in all.
        QTest::newRow("refused") << true << 1024 << "not taken, drive holds another value" << 2;
        // Dropped replies: the drive holds 1536, so only row 0 differs.
        QTest::newRow("replies dropped") << false << 1536 << "not confirmed, read back equal" << 1;
    }
    void aWriteNotTakenIsNamedAndReadBack()
    {
        QFETCH(bool, refused);
        QFETCH(int, peakAfter);
        QFETCH(QString, peakMark);
        QFETCH(int, differing);
        ParameterWindowRig rig;
        // Rows 2 and 11 changed, and row 11 saved under the name "Idle ms".
        ParameterValues values = parameterDefaults();
        values[2] = 1.5f;
        values[11] = 3000;
        QStringList names = parameterNames();
        names[11] = QStringLiteral("Idle ms");
        openFile(rig, values, names);
        compare(rig);
        QVERIFY(rig.settle());
        CompareViewReader view(rig);
        // The register map's name comes first and the set's own name follows in brackets.
        QCOMPARE(view.cell(11, 0), QStringLiteral("Idle time (set: Idle ms)"));
        QCOMPARE(view.cell(2, 0), QStringLiteral("PeakCurrent"));

        rig.port.requests.clear();
        // Changed after the compare's read, so only the read-back after writing can find it.
        rig.model().setRam(0, 900); // changed by someone else meanwhile
        // Every attempt at PeakCurrent.
        rig.drive.slave().faults().enqueue((refused ? Fault::exception() : Fault::drop()).times(4));
        view.button("writeDifferences")->click();
        QVERIFY(rig.settle());

        // After four attempts register 31 is given up, and the write of 79 still goes out.
        QCOMPARE(rig.writeRequests(), (QList<QPair<int, int>> {{31, 1536}, {31, 1536}, {31, 1536}, {31, 1536}, {79, 3000}}));
        QCOMPARE(rig.requestedRegisters(3), parameterRegisters);
        QCOMPARE(rig.model().ram(31), quint16(peakAfter));
        QCOMPARE(view.view->windowTitle(), QStringLiteral("Compare with drive: %1 of 21 differ").arg(differing));
        QCOMPARE(view.marks(), (QMap<int, QString> {{0, "differs"}, {2, peakMark}, {11, "written, read back equal"}}));
        QCOMPARE(view.cell(2, 3), refused ? QStringLiteral("1 (1024)") : QStringLiteral("1.5 (1536)"));
        QCOMPARE(view.cell(0, 3), QStringLiteral("900"));
        // The summary names the register that was not taken and counts only the written parameter
        // that was confirmed.
        QCOMPARE(view.view->findChild<QLabel *>(QStringLiteral("compareSummary"))->text(),
                 QStringLiteral("The drive did not take PeakCurrent (register 31). Wrote 1 parameter and read it "
                                "back. %1 of 21 parameters still differ.").arg(differing));
        // The give-up of the PeakCurrent write shows its own message.
        QVERIFY(rig.messages.texts().contains(QStringLiteral("Please check connection and restart\uFF01")));
        QVERIFY(view.button("writeDifferences")->isEnabled());
        // Both windows end enabled even though a write failed.
        QVERIFY(rig.window->isEnabled());
    }

    // Words off the two-decimal grid: right after Read RAM the comparison
    // agrees, and taking the drive's values keeps the drive's words.
    void aReadSetAgreesWithTheDriveAtEveryWord()
    {
        ParameterWindowRig rig;
        // 1030 and 1500 are words between the two-decimal steps: 1030 / 1024 is about 1.0059,
        // shown as 1.01, and 1500 / 1024 is about 1.4648, shown as 1.46.
        rig.model().setRam(31, 1030);
        rig.model().setRam(74, 1500);
        rig.click("readdata");
        QVERIFY(rig.settle());
        QCOMPARE(rig.cell(2, 1), QStringLiteral("1.01"));
        QCOMPARE(rig.cell(19, 1), QStringLiteral("1.46"));
        compare(rig);
        QVERIFY(rig.settle());
        CompareViewReader view(rig);
        // After Read RAM the window compares by the words read, so no row differs despite the
        // rounded display.
        QCOMPARE(view.view->windowTitle(), QStringLiteral("Compare with drive: 0 of 21 differ"));
        QCOMPARE(view.cell(2, 2), QStringLiteral("1.01 (1030)"));
        QCOMPARE(view.cell(2, 3), QStringLiteral("1.01 (1030)"));

        // A set from a file of two decimals differs; taking the drive's values ends it.
        ParameterValues values = rig.window->paramValue();
        values[2] = 1.01f;
        // Closes and deletes the first view, so the next reader finds the new one.
        view.view->close();
        deleteClosedWindows();
        openFile(rig, values);
        compare(rig);
        QVERIFY(rig.settle());
        CompareViewReader again(rig);
        QCOMPARE(again.view->windowTitle(), QStringLiteral("Compare with drive: 1 of 21 differ"));
        QCOMPARE(again.cell(2, 2), QStringLiteral("1.01 (1034)"));
        again.button("takeDriveValues")->click();
        QVERIFY(rig.settle());
        QCOMPARE(again.view->windowTitle(), QStringLiteral("Compare with drive: 0 of 21 differ"));
        QCOMPARE(rig.cell(2, 1), QStringLiteral("1.01"));
        rig.port.requests.clear();
        rig.click("writedata");
        QVERIFY(rig.settle());
        // Write RAM then writes the drive's words 1030 and 1500, not 1.01 or 1.46 scaled again.
        // Indices 2 and 19 are rows 2 and 19, since Write RAM writes all 21 rows in order.
        QCOMPARE(rig.writeRequests()[2], (QPair<int, int> {31, 1030}));
        QCOMPARE(rig.writeRequests()[19], (QPair<int, int> {74, 1500}));
        QCOMPARE(rig.model().ram(31), quint16(1030));
        QCOMPARE(rig.model().ram(74), quint16(1500));
    }

    // The choice is on the parameter window's own toolbar as well.
    void checkAfterWriteRamFromTheToolbar()
    {
        ParameterWindowRig rig;
        openFileWithThreeChanges(rig);
        // The toolbar action and the view's check box share the QSettings key
        // parameters/checkAfterWriteRam.
        auto *action = rig.window->findChild<QAction *>(QStringLiteral("checkAfterWriteRamAction"));
        QVERIFY(action && action->isCheckable() && !action->isChecked());
        QCOMPARE(action->text(), QStringLiteral("Check the drive after Write RAM"));
        // In the menu of the compare button, which stays on the bar itself
        // (not folded away behind its extension button).
        auto *compareAction = rig.window->findChild<QAction *>(QStringLiteral("compareWithDrive"));
        QVERIFY(compareAction->menu() && compareAction->menu()->actions().contains(action));
        auto *toolbar = rig.window->findChild<QToolBar *>(QStringLiteral("Toolbar1"));
        auto *compareButton = qobject_cast<QToolButton *>(toolbar->widgetForAction(compareAction));
        QVERIFY(compareButton && compareButton->isVisible());
        QCOMPARE(compareButton->popupMode(), QToolButton::MenuButtonPopup);
        // The button's right edge lies within the toolbar's width.
        QVERIFY(compareButton->geometry().right() <= toolbar->width());
        action->trigger();
        QVERIFY(QSettings().value(QStringLiteral("parameters/checkAfterWriteRam")).toBool());
        // With the choice on, Write RAM is followed by a read of all 21 registers and a compare
        // view.
        rig.click("writedata");
        QVERIFY(rig.settle());
        QCOMPARE(rig.requestedRegisters(3), parameterRegisters);
        CompareViewReader view(rig);
        QVERIFY(view.view && view.view->isVisible());
        QCOMPARE(view.view->windowTitle(), QStringLiteral("Compare with drive: 0 of 21 differ"));
        // The view's check box and the toolbar follow each other.
        view.view->findChild<QCheckBox *>(QStringLiteral("checkAfterWriteRam"))->click();
        QVERIFY(!action->isChecked());
        QVERIFY(!QSettings().value(QStringLiteral("parameters/checkAfterWriteRam")).toBool());
    }

    // A read that gives up: the cable message, the grid as it was, nothing written, no view.
    void aReadThatGivesUpChangesNothing()
    {
        ParameterWindowRig rig;
        openFileWithThreeChanges(rig);
        // Three reads are answered, then 12 are dropped: the first try at the fourth register plus
        // 11 repeats, one more than the read's budget of 11 failures allows.
        rig.answerThenDrop(3, 12);
        compare(rig);
        QVERIFY(rig.settle());

        QCOMPARE(rig.messages.texts(), QStringList {cableMessage});
        // 3 + 12 reads; the read stops at the fourth register.
        QCOMPARE(rig.requestedRegisters(3).size(), 3 + 12);
        QVERIFY(rig.writeRequests().isEmpty());
        QVERIFY(!CompareViewReader(rig).view);
        QCOMPARE(rig.grid()->rowCount(), 21);
        QCOMPARE(rig.cell(2, 1), QStringLiteral("1.5"));
        // Row 0 still shows the file's 1000, and row 2 its 1.5.
        QCOMPARE(rig.cell(0, 1), QStringLiteral("1000"));
        QCOMPARE(rig.window->paramValue()[11], 3000.0f);
        QCOMPARE(rig.label(), QStringLiteral("Read/Write "));
        QVERIFY(rig.window->isEnabled());
    }

    void valuesThatCannotBeWrittenOrNothingToCompare()
    {
        ParameterWindowRig rig;
        // Nothing is loaded yet: no bytes are written and only the message is shown.
        compare(rig);
        QVERIFY(rig.port.written.isEmpty());
        QCOMPARE(rig.messages.texts(),
                 QStringList {"There is nothing to compare yet: read the drive or open a parameter file first."});

        // 70 A is 71680 in register units: no register holds it.
        ParameterValues values = parameterDefaults();
        values[2] = 70;
        // Row 0 differs from the drive while still fitting a register.
        values[0] = 900;
        openFile(rig, values);
        rig.messages.shown.clear();
        compare(rig);
        QVERIFY(rig.settle());
        CompareViewReader view(rig);
        QCOMPARE(view.marks(), (QMap<int, QString> {{0, "differs"}, {2, "does not fit a register"}}));
        // One value that does not fit stops the whole write, so even row 0 is not sent.
        view.button("writeDifferences")->click();
        QVERIFY(rig.settle());
        QVERIFY(rig.writeRequests().isEmpty());
        QCOMPARE(rig.messages.texts(),
                 QStringList {"Nothing was written to the drive. These values do not fit a drive register "
                              "(0 to 65535 after scaling):\nPeakCurrent = 70"});
        QVERIFY(rig.window->isEnabled());
    }

    // Off unless turned on: then Write RAM reads the registers back after its
    // documented sequence and lists what differs.
    void checkAfterWriteRam()
    {
        ParameterWindowRig rig;
        // The cap keeps one row different after Write RAM, so the view opened by the read-back has
        // something to mark.
        rig.model().clampWrites(79, 2500);
        openFileWithThreeChanges(rig);
        rig.click("writedata");
        QVERIFY(rig.settle());
        // With the choice off, Write RAM writes all 21 registers and reads none back.
        QCOMPARE(rig.requestedRegisters(6).size(), 21);
        QVERIFY(rig.requestedRegisters(3).isEmpty());
        QVERIFY(!CompareViewReader(rig).view);

        compare(rig);
        QVERIFY(rig.settle());
        // Turns the choice on through the view's check box; the setting follows at once.
        CompareViewReader(rig).view->findChild<QCheckBox *>(QStringLiteral("checkAfterWriteRam"))->click();
        QVERIFY(QSettings().value(QStringLiteral("parameters/checkAfterWriteRam")).toBool());
        // Each CompareViewReader here looks the view up afresh; the view is then closed and
        // deleted so that a later lookup can only find a new view.
        CompareViewReader(rig).view->close();
        deleteClosedWindows();

        rig.port.requests.clear();
        rig.messages.shown.clear();
        rig.click("writedata");
        QVERIFY(rig.settle());
        QCOMPARE(rig.requestedRegisters(6), parameterRegisters);
        QCOMPARE(rig.requestedRegisters(3), parameterRegisters);
        // The read-back adds no message of its own: Write RAM's two usual messages are shown.
        QCOMPARE(rig.messages.texts(), (QStringList {"Please read RAM before saving configuration to a file.\uFF01",
                                                     "Write drive finish!"}));
        // Write RAM leaves "Read/Write" without the trailing space that a read leaves.
        QCOMPARE(rig.label(), QStringLiteral("Read/Write"));
        CompareViewReader view(rig);
        QVERIFY(view.view && view.view->isVisible());
        // Only the capped register 79 (row 11) differs after writing all 21.
        QCOMPARE(view.view->windowTitle(), QStringLiteral("Compare with drive: 1 of 21 differ"));
        QCOMPARE(view.marks(), (QMap<int, QString> {{11, "differs"}}));
        QVERIFY(rig.window->isEnabled());
    }

    // A close during the compare's read waits for it; the view is not shown then.
    void closeDuringTheCompareWaitsForTheRead()
    {
        // The window sits in a QMdiSubWindow, so the close can be asked of its frame.
        ParameterWindowRig rig(ParameterWindowRig::InMainWindow);
        openFileWithThreeChanges(rig);
        compare(rig);
        // 40 ms is past one 23 ms read transaction, so the read is still going on.
        rig.clock.advance(40);
        // The close is refused while the read runs, and the window is not deleted.
        QVERIFY(!rig.frame->close());
        deleteClosedWindows();
        QVERIFY(rig.window);

        QVERIFY(rig.settle());
        // Once the read ends, the window closes, and no compare view is shown.
        QVERIFY(!rig.window || !CompareViewReader(rig).view);
        deleteClosedWindows();
        QVERIFY(!rig.window);
        // Closing the window clears the shared child-open flag.
        QVERIFY(!rig.appState.childOpen);
        // The read still covered all 21 registers before the window closed.
        QCOMPARE(rig.requestedRegisters(3).size(), 21);
    }

private:
    // Triggers the action by object name, as the toolbar's button or menu would.
    static void compare(ParameterWindowRig &rig)
    {
        rig.window->findChild<QAction *>(QStringLiteral("compareWithDrive"))->trigger();
    }

    void openFile(ParameterWindowRig &rig, const ParameterValues &values, const QStringList &names = parameterNames())
    {
        // A numbered name gives each call a new file in the temporary folder.
        const QString path = m_dir.filePath(QStringLiteral("set-%1.ktp").arg(++m_files));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ParameterFile::format({names, values}));
        file.close();
        // The fake open dialog returns this path, and toolbar button 1 opens it.
        rig.dialogs.answer = path;
        rig.toolbar(1);
        // Loading the file counts as data for the commands that need it.
        QVERIFY(rig.window->dataLoaded());
    }

    // The drive's factory values with the peak current, the idle time and the
    // resistance changed.
    void openFileWithThreeChanges(ParameterWindowRig &rig)
    {
        // Rows 2, 11 and 19, which are registers 31, 79 and 74.
        ParameterValues values = parameterDefaults();
        values[2] = 1.5f;
        values[11] = 3000;
        values[19] = 0.5f;
        openFile(rig, values);
    }

    // Each request frame is 8 bytes and the port records one time per byte, so every eighth time
    // is a request's first byte. writeTimes must have been cleared at a request boundary.
    static QList<qint64> requestStarts(const ParameterWindowRig &rig)
    {
        QList<qint64> starts;
        for (qsizetype i = 0; i < rig.port.writeTimes.size(); i += 8)
            starts << rig.port.writeTimes[i];
        return starts;
    }

    // Holds the settings and the parameter files; QTemporaryDir removes it when the test object is
    // destroyed.
    QTemporaryDir m_dir;
    int m_files = 0;
};

QTEST_MAIN(ParameterCompareTest)
#include "test_parameter_compare.moc"
