/*
 * Tests the error trace window through ErrorTraceRig, which runs it on a fake port with a
 * simulated drive in virtual time. Each test seeds the drive's fault history, lets settleLoad run
 * the first reading, then checks the layout, the indicator colours, the blinking of record 0,
 * Clear All, and what happens when the drive gives no reply. Requests are checked through
 * rig.requests by function code: 3 is the reading (register 16, count 10) and 6 is Clear All's
 * write (register 16, value 1). Timing is checked by advancing the clock one millisecond at a
 * time, so every measured instant is exact to 1 ms.
 */
#include "ErrorTraceRig.h"

#include <QLabel>
#include <QTest>

using Records = QList<quint16>;
using Numbers = QList<int>;
// Registered so that QFETCH can take Records and Numbers as data columns.
Q_DECLARE_METATYPE(Records)
Q_DECLARE_METATYPE(Numbers)

namespace {
// The text and title of the single message that is expected after a request has failed on every
// attempt.
const QString comError = QStringLiteral("Please check connection and restart\uFF01");
const QString comErrorTitle = QStringLiteral("Com Error\uFF01");

// Virtual instants at which an indicator went from shown to hidden or back,
// sampled every millisecond for `ms` milliseconds.
QList<qint64> visibilityChanges(ErrorTraceRig &rig, int number, int ms)
{
    QList<qint64> changes;
    // Starts from the current state, so only switches after the call are recorded. A switch is
    // seen at most 1 ms late, which is why the tests allow 200 to 201 ms.
    bool hidden = rig.indicator(number)->isHidden();
    for (int i = 0; i < ms; ++i) {
        rig.clock.advance(1);
        if (rig.indicator(number)->isHidden() != hidden) {
            hidden = !hidden;
            changes << rig.clock.nowMs();
        }
    }
    return changes;
}
} // namespace

// The error trace window: its grid, the blinking of record 0 and Clear All.
class ErrorTraceWindowTest : public QObject {
    Q_OBJECT
private slots:
    void windowAndControls()
    {
        ErrorTraceRig rig({});
        QVERIFY(rig.settleLoad());
        QCOMPARE(rig.window->objectName(), QStringLiteral("Form4"));
        QCOMPARE(rig.window->windowTitle(), QStringLiteral("Error Trace"));
        // Positions and sizes are given as integer divisions by 15; for example, 5895 / 15 = 393
        // and 2550 / 15 = 170.
        QCOMPARE(rig.window->size(), QSize(5895 / 15, 2550 / 15));
        QCOMPARE(rig.window->pos(), QPoint(4500 / 15, 1500 / 15));

        const auto label = [&](const QString &name) { return rig.window->findChild<QLabel *>(name); };
        QCOMPARE(label("Label2(10)")->text(), QStringLiteral("ErrCounter:"));
        QCOMPARE(label("Label2(10)")->palette().color(QPalette::Window), QColor(0x80, 0xFF, 0xFF));
        for (int k = 0; k <= 9; ++k)
            QCOMPARE(label(QStringLiteral("Label2(%1)").arg(k))->text(), QString::number(k));
        // Labels 2 and 5 exist and keep their text, but they are not visible in the window.
        const struct {
            const char *name;
            QString text;
            bool shown;
        } titles[] = {
            {"Label1(0)", "OverCurrent", true},         {"Label1(1)", "OverVoltage", true},
            {"Label1(2)", "\u6B20  \u538B", false},      {"Label1(3)", "PhaseErr", true},
            {"Label1(4)", "Stall", true},               {"Label1(5)", "\u8DDF\u8E2A\u8BEF\u5DEE", false},
        };
        for (const auto &title : titles) {
            QCOMPARE(label(title.name)->text(), title.text);
            QCOMPARE(label(title.name)->isVisibleTo(rig.window), title.shown);
            QCOMPARE(label(title.name)->palette().color(QPalette::WindowText), QColor(Qt::red));
        }

        QCOMPARE(rig.clearAllButton()->text(), QStringLiteral("Clear All"));
        QCOMPARE(rig.clearAllButton()->palette().color(QPalette::Button), QColor(0xFF, 0xC0, 0x80));
        // 2160 / 15 = 144, so the button sits below the grid's lowest line.
        QVERIFY(rig.clearAllButton()->geometry().top() >= 2160 / 15); // below the grid
        for (int i = 0; i <= 8; ++i)
            QCOMPARE(rig.window->findChild<QWidget *>(QStringLiteral("Line1(%1)").arg(i))->x(), (1560 + 480 * i) / 15);
        // Only these four Line2 separators are checked, each by its top.
        for (const auto &[i, top] : {QPair {0, 1680}, {1, 1200}, {3, 780}, {4, 420}})
            QCOMPARE(rig.window->findChild<QWidget *>(QStringLiteral("Line2(%1)").arg(i))->y(), top / 15);

        // Column k at 1200 + 480 k; rows 0, 1, 3, 4 at 480, 840, 1320, 1800;
        // rows 5 and 7-15 below the client area, rows 2 and 6 hidden.
        const int rowTops[] = {480, 840, -1, 1320, 1800};
        // Indicator n is record k = n / 16 and bit row n % 16. For example, n = 19 gives k = 1 and
        // row 3, so x = (1200 + 480) / 15 = 112 and y = 1320 / 15 = 88.
        for (int n = 0; n < 160; ++n) {
            FaultIndicator *indicator = rig.indicator(n);
            QVERIFY(indicator);
            const int k = n / 16;
            const int row = n % 16;
            QCOMPARE(indicator->x(), (1200 + 480 * k) / 15);
            QCOMPARE(indicator->width(), 255 / 15);
            // Row 2 is excluded here, so rowTops[2] is never read.
            if (row < 5 && row != 2) {
                QCOMPARE(indicator->y(), rowTops[row] / 15);
                QVERIFY(indicator->isVisibleTo(rig.window));
            } else if (row == 2 || row == 6) {
                QVERIFY(!indicator->isVisibleTo(rig.window));
            } else {
                // These rows exist, but they start at or below the window's height, so they cannot
                // be seen.
                QVERIFY(indicator->y() >= rig.window->height());
            }
        }
    }

    void colours_data()
    {
        QTest::addColumn<Records>("history");
        QTest::addColumn<Numbers>("red");
        // 0x0001 sets bit 0 of record 0, giving indicator 0. 0x0018 sets bits 3 and 4 of record 1,
        // giving 16 + 3 = 19 and 16 + 4 = 20.
        QTest::newRow("over-current, then phase error and stall") << Records {0x0001, 0x0018} << Numbers {0, 19, 20};
        // Bits of the high byte never turn an indicator red, and neither do bits 5 and 7 (the next
        // two rows).
        QTest::newRow("high byte only") << Records {0x0100} << Numbers {};
        QTest::newRow("bit 5") << Records {0x0020} << Numbers {};
        QTest::newRow("bits 5 and 7 with the high byte") << Records {0xFFA0} << Numbers {};
        // 0x0044 sets bits 2 and 6; those indicators turn red even though they are hidden.
        QTest::newRow("hidden kinds") << Records {0x0044} << Numbers {2, 6};
        // 0x00FF in record 3 sets bits 0 to 7. Without bits 5 and 7 this leaves 48 to 52 and 48 +
        // 6 = 54.
        QTest::newRow("every kind in record 3") << Records {0, 0, 0, 0x00FF} << Numbers {48, 49, 50, 51, 52, 54};
        // The tenth record (index 9) with bit 1 set gives 9 * 16 + 1 = 145.
        QTest::newRow("last record") << Records {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0002} << Numbers {145};
    }
    void colours()
    {
        QFETCH(Records, history);
        QFETCH(Numbers, red);
        ErrorTraceRig rig(history);
        // Every indicator is green before the reading, so the list is empty rather than {-1}.
        QCOMPARE(rig.redIndicators(), Numbers {}); // green before the reading
        QVERIFY(rig.settleLoad());
        QCOMPARE(rig.redIndicators(), red);
        // The whole history comes from a single read of ten registers starting at 16, one register
        // per record.
        QCOMPARE(rig.requests(3), (QList<QPair<int, int>> {{16, 10}}));
        QVERIFY(rig.messages.shown.isEmpty());
        QVERIFY(rig.timer1()->isActive());
        QCOMPARE(rig.timer1()->interval(), 200);
    }

    void indicatorsSayWhatTheyShow()
    {
        ErrorTraceRig rig({0x0001, 0x0018});
        QVERIFY(rig.settleLoad());
        const struct {
            int number;
            QString text;
        } cases[] = {
            {0, "Record 0: OverCurrent, recorded"},
            {1, "Record 0: OverVoltage, none"},
            {19, "Record 1: PhaseErr, recorded"},
            {20, "Record 1: Stall, recorded"},
            {16 * 9 + 4, "Record 9: Stall, none"},
        };
        for (const auto &c : cases) {
            QCOMPARE(rig.indicator(c.number)->accessibleName(), c.text);
            QCOMPARE(rig.indicator(c.number)->toolTip(), c.text);
        }
    }

    // Record 0's red indicator goes off for 200 ms once per pass; the red
    // indicators of other records stay lit.
    void recordZeroBlinks()
    {
        ErrorTraceRig rig({0x0001, 0x0018});
        QVERIFY(rig.settleLoad());
        const qint64 loaded = rig.clock.nowMs();
        QVERIFY(!rig.window->isPassRunning());

        // A full blink needs at least three switches: off, back on, then off again at the next
        // pass.
        const QList<qint64> changes = visibilityChanges(rig, 0, 1000);
        QVERIFY2(changes.size() >= 3, qPrintable(QString::number(changes.size())));
        // The first pass comes one timer interval after the reading.
        QVERIFY(changes[0] - loaded >= 200 && changes[0] - loaded <= 201);
        // Off for the 200 ms wait, then lit for a whole interval.
        QVERIFY2(changes[1] - changes[0] >= 200 && changes[1] - changes[0] <= 201,
                 qPrintable(QString::number(changes[1] - changes[0])));
        // Once record 0 is lit again it stays lit for at least one 200 ms timer interval before
        // the next pass.
        QVERIFY(changes[2] - changes[1] >= 200);

        ErrorTraceRig steady({0x0001, 0x0018});
        QVERIFY(steady.settleLoad());
        // Record 1's red indicator never changes during the same second.
        QVERIFY(visibilityChanges(steady, 19, 1000).isEmpty());
        QVERIFY(!steady.indicator(20)->isHidden());
    }

    // Record 0 with the hidden kinds: the pass takes their 200 ms each but
    // shows nothing.
    void hiddenKindsStayHidden()
    {
        ErrorTraceRig rig({0x0044});
        QVERIFY(rig.settleLoad());
        // 0x0044 has two set bits, and the pass spends 200 ms on each. It starts after 200 ms, is
        // still running 599 ms in, and has ended by 601 ms.
        rig.clock.advance(200);
        QVERIFY(rig.window->isPassRunning());
        rig.clock.advance(399);
        QVERIFY(rig.window->isPassRunning());
        rig.clock.advance(2);
        QVERIFY(!rig.window->isPassRunning());
        QVERIFY(!rig.indicator(2)->isVisibleTo(rig.window));
        QVERIFY(!rig.indicator(6)->isVisibleTo(rig.window));
    }

    void clearAllReadsBackAClearHistory()
    {
        ErrorTraceRig rig({0x0001, 0x0018, 0x0008});
        QVERIFY(rig.settleLoad());
        QCOMPARE(rig.redIndicators(), (Numbers {0, 19, 20, 35}));
        rig.port.requests.clear();

        rig.clearAllButton()->click();
        // 300 ms is enough for the write with its 130 ms and the read that follows it.
        rig.clock.advance(300); // the write with its 130 ms, then the read
        QVERIFY(!rig.window->isLoading());
        QCOMPARE(rig.requests(6), (QList<QPair<int, int>> {{16, 1}}));
        QCOMPARE(rig.requests(3), (QList<QPair<int, int>> {{16, 10}}));
        QCOMPARE(rig.port.requests.size(), 2); // the write first, then the read
        QCOMPARE(quint8(rig.port.requests[0][1]), quint8(6));
        QCOMPARE(rig.redIndicators(), Numbers {});
        for (int reg = 16; reg <= 25; ++reg)
            QCOMPARE(rig.drive.model().ram(reg), quint16(0));
        QVERIFY(rig.timer1()->isActive());
        QVERIFY(rig.messages.shown.isEmpty());
    }

    // A double click on Clear All clears and reads back once: the button is
    // disabled while its clear and reading run.
    void doubleClickOnClearAllClearsOnce()
    {
        ErrorTraceRig rig({0x0001, 0x0018});
        QVERIFY(rig.settleLoad());
        rig.port.requests.clear();

        // The first click disables the button at once, so the double click and the programmatic
        // click after it are ignored.
        QTest::mouseClick(rig.clearAllButton(), Qt::LeftButton);
        QVERIFY(!rig.clearAllButton()->isEnabled());
        QTest::mouseDClick(rig.clearAllButton(), Qt::LeftButton);
        rig.clearAllButton()->click();
        // After 600 ms exactly one write and one read have gone out, and the button is enabled
        // again.
        rig.clock.advance(600);
        QCOMPARE(rig.requests(6), (QList<QPair<int, int>> {{16, 1}}));
        QCOMPARE(rig.requests(3), (QList<QPair<int, int>> {{16, 10}}));
        QVERIFY(rig.clearAllButton()->isEnabled());
        QCOMPARE(rig.redIndicators(), Numbers {});
    }

    void clearAllWithoutReplyStopsTheBlinking()
    {
        ErrorTraceRig rig({0x0001, 0x0018});
        QVERIFY(rig.settleLoad());
        rig.drive.slave().faults().setPersistent(Fault::drop());
        rig.port.requests.clear();

        rig.clearAllButton()->click();
        // Over 1000 ms the write is sent five times without a reply. After that the rig shows one
        // message, stops Timer1 and leaves the window enabled.
        rig.clock.advance(5 * 200);
        QCOMPARE(rig.requests(6), (QList<QPair<int, int>>(5, {16, 1})));
        QCOMPARE(rig.messages.shown.size(), 1);
        QCOMPARE(rig.messages.shown[0].text, comError);
        QCOMPARE(rig.messages.shown[0].title, comErrorTitle);
        QVERIFY(!rig.timer1()->isActive());
        QVERIFY(rig.window->isEnabled());
        // The history read at load stays on screen, because the failed clear is never followed by
        // a reading.
        QCOMPARE(rig.redIndicators(), (Numbers {0, 19, 20}));
        rig.clock.advance(1000);
        QVERIFY(!rig.window->isPassRunning());
        QVERIFY(rig.requests(3).isEmpty()); // no reading after the failure
    }

    void noReplyAtLoad()
    {
        // With driveSilent every reply is dropped, so the load makes five read attempts and then
        // gives up.
        ErrorTraceRig rig({0x0001}, ErrorTraceRig::Alone, true);
        QVERIFY(rig.settleLoad());
        QCOMPARE(rig.requests(3), (QList<QPair<int, int>>(5, {16, 10})));
        QCOMPARE(rig.messages.shown.size(), 1);
        QCOMPARE(rig.messages.shown[0].text, comError);
        QCOMPARE(rig.messages.shown[0].title, comErrorTitle);
        QVERIFY(!rig.window->isEnabled());
        QVERIFY(!rig.timer1()->isActive());
        // Nothing was read, so all indicators stay green, and the window is disabled.
        QCOMPARE(rig.redIndicators(), Numbers {});
        rig.clock.advance(1000);
        QVERIFY(!rig.window->isPassRunning());
        // A further second passes without any new request, so the count stays at five.
        QCOMPARE(rig.port.requests.size(), 5);
    }
};

QTEST_MAIN(ErrorTraceWindowTest)
#include "test_error_trace_window.moc"
