/*
 * Checks how the system configuration window loads: the design-time contents shown before the
 * drive answers, the nineteen reads of loadRegisters in their order, how the values land in boxes,
 * sliders, checks and options, what happens when the drive stops answering, and the timing between
 * reads. Each test builds its own SystemConfigRig and opens the window. It then either inspects
 * the window at once or lets virtual time run with settle() before comparing the recorded
 * requests, messages and controls. Faults queued on the simulated drive before open() decide which
 * requests get an answer.
 */
#include "SystemConfigRig.h"

#include <QTest>

namespace {
// Status text expected while the load runs; noDriveDisablesTheWindow expects it to remain after a
// failed load.
const QString busy = QStringLiteral("In Communications Equipment\u2026\u2026");
const QString comError = QStringLiteral("Please check connection and restart\uFF01 | Com Error\uFF01");
// The documented reads, then the pulser's run register, so a running pulser is shown.
const QList<int> loadRegisters {31, 32, 153, 78, 79, 64, 65, 68, 69, 72, 73, 255, 80, 149, 150, 151, 152, 148, 9};
} // namespace

// Opening the system configuration window: what it reads, what it shows,
// and what it does when the drive does not answer.
class SystemConfigLoadTest : public QObject {
    Q_OBJECT
private slots:
    // Inspects the window right after open(), before virtual time moves, so every control still
    // holds its design value while the load is under way; settle() at the end lets the load finish
    // before the rig is destroyed.
    void designTimeContents()
    {
        SystemConfigRig rig;
        rig.open();
        QCOMPARE(rig.window->objectName(), QStringLiteral("Form3"));
        QCOMPARE(rig.window->windowTitle(), QStringLiteral("SystemConfig"));
        // Design sizes and positions are in twips; dividing by 15 gives pixels, e.g. 7920 / 15 =
        // 528 wide.
        QCOMPARE(rig.window->size(), QSize(7920 / 15, 8910 / 15));
        QCOMPARE(rig.window->pos(), QPoint(3500 / 15, 500 / 15));
        QVERIFY(rig.appState.windowOpen[3]);
        QVERIFY(rig.appState.childOpen);
        QCOMPARE(rig.status.text(), busy);
        // Closing is not allowed while the load is still running.
        QVERIFY(!rig.window->closeAllowed());

        const QList<QPair<QString, QString>> frames {
            {"Frame1(1)", "StepperConfig"}, {"Frame4", "Alarm Signal"}, {"Frame2(0)", "ActiveEdge"},
            {"Frame2(2)", "DirectionDef"}, {"Frame3", "Enable"}, {"Frame1(0)", "1st ResonanceArea"},
            {"Frame1(2)", "2st ResonanceArea"}, {"Frame1(3)", "3st ResonanceArea"}, {"Frame1(4)", "InternalPulser"},
        };
        for (const auto &[name, caption] : frames) {
            auto *frame = rig.control<QGroupBox>(name);
            // QVERIFY2 guards the lookup so that a missing frame fails by its name instead of
            // crashing on a null pointer.
            QVERIFY2(frame, qPrintable(name));
            QCOMPARE(frame->title(), caption);
        }
        QVERIFY(!rig.control<QGroupBox>("Frame2(0)")->isEnabled());
        // Bold frame captions, plain controls inside them.
        QCOMPARE(rig.window->font().pointSizeF(), 9.75);
        QVERIFY(rig.control<QGroupBox>("Frame1(0)")->font().bold());
        QVERIFY(rig.control<QGroupBox>("Frame2(2)")->font().bold());
        for (const QString name : {"Text1(9)", "Check2(1)", "Option1(4)", "Label1(2)", "Label2", "Command4(0)"}) {
            QVERIFY2(!rig.control(name)->font().bold(), qPrintable(name));
            QCOMPARE(rig.control(name)->font().pointSizeF(), 8.25);
        }

        const QList<QPair<QString, QString>> boxes {
            {"Text1(9)", "3"}, {"Text1(8)", "8"}, {"Text1(5)", "2000"}, {"Text1(0)", "50"}, {"Text1(1)", "50"},
            {"Text2(3)", ""}, {"Text2(2)", ""}, {"Text3(3)", ""}, {"Text3(2)", ""}, {"Text4(3)", ""}, {"Text4(2)", ""},
            {"Text4(4)", "10"}, {"Text4(5)", "5"}, {"Text4(6)", "50"},
        };
        for (const auto &[name, text] : boxes)
            QCOMPARE(rig.text(name), text);
        const QList<QPair<QString, QString>> labels {
            {"Text1(9)", "PeakCur(A):"}, {"Text1(8)", "MircoStep:"}, {"Text1(5)", "Elec Damp:"},
            {"Text1(0)", "Idle Current(%):"}, {"Text1(1)", "Idle time(ms):"}, {"Text2(3)", "Amp1:"},
            {"Text2(2)", "Phase1:"}, {"Text3(3)", "Amp2:"}, {"Text3(2)", "Phase2:"}, {"Text4(3)", "Amp3:"},
            {"Text4(2)", "Phase3:"}, {"Text4(6)", "Interval:(ms):"}, {"Text4(5)", "Repeats:"},
            {"Text4(4)", "Distance(r):"},
        };
        // A caption counts only if some label names that box as its buddy and also carries the
        // exact text; any label in the window may match.
        for (const auto &[name, text] : labels) {
            bool found = false;
            for (QLabel *label : rig.window->findChildren<QLabel *>())
                found = found || (label->buddy() == rig.box(name) && label->text() == text);
            QVERIFY2(found, qPrintable(name));
        }

        // These three switches start partially checked, showing no drive value until the load
        // fills them.
        for (const QString name : {"Check2(1)", "Check2(2)", "Check2(4)"})
            QCOMPARE(rig.check(name)->checkState(), Qt::PartiallyChecked);
        QCOMPARE(rig.check("Check2(0)")->checkState(), Qt::Checked);
        QCOMPARE(rig.check("Check3")->checkState(), Qt::Unchecked);
        QCOMPARE(rig.check("Check2(2)")->text(), QStringLiteral("Low-active ENA"));
        QCOMPARE(rig.check("Check1(0)")->text(), QStringLiteral("Bidirectional"));
        QCOMPARE(rig.check("Check1(1)")->text(), QStringLiteral("Positive"));
        QVERIFY(rig.check("Check1(0)")->isChecked() && rig.check("Check1(1)")->isChecked());
        QVERIFY(rig.option("Option1(1)")->isChecked());
        QVERIFY(rig.option("Option1(4)")->isChecked());
        QVERIFY(!rig.option("Option2(0)")->isChecked() && !rig.option("Option2(1)")->isChecked());
        QCOMPARE(rig.option("Option2(0)")->font().family(), QStringLiteral("\u65B0\u5B8B\u4F53"));

        const QList<std::tuple<QString, int, int, int>> sliders {
            {"Slider1(0)", 13000, 350, 0}, {"Slider1(1)", 1608, 160, 0}, {"Slider2(0)", 13000, 350, 0},
            {"Slider2(1)", 1608, 160, 0}, {"Slider3(0)", 256, 32, 0}, {"Slider3(1)", 256, 32, 0},
            {"Slider4", 6000, 500, 10},
        };
        // Before the load, each slider rests at its minimum, so Slider4 shows 10 and the others 0.
        for (const auto &[name, maximum, tick, minimum] : sliders) {
            QSlider *slider = rig.slider(name);
            QCOMPARE(slider->maximum(), maximum);
            QCOMPARE(slider->minimum(), minimum);
            QCOMPARE(slider->tickInterval(), tick);
            QCOMPARE(slider->value(), minimum);
        }
        QCOMPARE(rig.control<QLabel>("Label2")->text(), QStringLiteral("10"));
        QCOMPARE(rig.button("Command4(0)")->text(), QStringLiteral("Start"));
        QCOMPARE(rig.button("Command4(1)")->text(), QStringLiteral("Stop"));
        QVERIFY(rig.button("Command4(1)")->isHidden());
        QVERIFY(rig.settle());
    }

    void loadShowsTheDrivesSettings()
    {
        SystemConfigRig rig;
        DriveModel &drive = rig.model();
        // Values seeded into drive RAM before opening; some exceed their slider's maximum so that
        // clamping is checked.
        const QList<QPair<int, int>> seeded {
            {31, 8397}, {32, 16}, {153, 1500}, {78, 40}, {79, 300}, {64, 4200}, {65, 800}, {68, 20000},
            {69, 12}, {72, 100}, {73, 300}, {255, 0x0106}, {80, 3}, {149, 2}, {150, 1}, {151, 1}, {152, 3}, {148, 0},
        };
        for (const auto &[reg, value] : seeded)
            drive.setRam(reg, quint16(value));
        rig.open();
        QVERIFY(rig.settle());

        // The load reads exactly these registers, in this order, and writes nothing.
        QCOMPARE(rig.readRegisters(), loadRegisters);
        QVERIFY(rig.writes().isEmpty());
        QVERIFY(rig.messages.shown.isEmpty());
        // 8397 shows as 8.20, which fits 8397 / 1024 = 8.2002 rounded to two places; the same fit
        // holds for every row of peakCurrentAndInputWord.
        QCOMPARE(rig.text("Text1(9)"), QStringLiteral("8.20"));
        QCOMPARE(rig.text("Text1(8)"), QStringLiteral("16"));
        QCOMPARE(rig.text("Text1(5)"), QStringLiteral("1500"));
        QCOMPARE(rig.text("Text1(0)"), QStringLiteral("40"));
        QCOMPARE(rig.text("Text1(1)"), QStringLiteral("300"));
        QCOMPARE(rig.text("Text2(3)"), QStringLiteral("4200"));
        QCOMPARE(rig.slider("Slider1(0)")->value(), 4200);
        QCOMPARE(rig.text("Text2(2)"), QStringLiteral("800"));
        QCOMPARE(rig.slider("Slider1(1)")->value(), 800);
        // Beyond its slider's range: the box shows what the drive holds, the
        // slider its nearest limit.
        QCOMPARE(rig.text("Text3(3)"), QStringLiteral("20000"));
        QCOMPARE(rig.slider("Slider2(0)")->value(), 13000);
        QCOMPARE(rig.text("Text4(3)"), QStringLiteral("100"));
        QCOMPARE(rig.text("Text4(2)"), QStringLiteral("300"));
        // Register 73 holds 300, above the slider's 256 maximum, so the box shows 300 and the
        // slider stops at 256.
        QCOMPARE(rig.slider("Slider3(1)")->value(), 256);

        // The raw word read from register 255 is kept unchanged.
        QCOMPARE(rig.window->inputFlags(), quint16(0x0106));
        QVERIFY(rig.option("Option1(1)")->isChecked());
        QVERIFY(rig.option("Option1(5)")->isChecked());
        QCOMPARE(rig.check("Check3")->checkState(), Qt::Checked);
        QCOMPARE(rig.check("Check2(1)")->checkState(), Qt::Unchecked); // 2: bit 0 clear
        // Register 150 holds 1, which checks the switch and turns its caption into the high-active
        // text.
        QCOMPARE(rig.check("Check2(2)")->checkState(), Qt::Checked);
        QCOMPARE(rig.check("Check2(2)")->text(), QStringLiteral("High-active ENA"));
        QVERIFY(rig.option("Option2(1)")->isChecked());
        QCOMPARE(rig.check("Check2(4)")->checkState(), Qt::Checked);  // 3: bit 0 set
        QCOMPARE(rig.check("Check2(0)")->checkState(), Qt::Unchecked);

        QVERIFY(rig.window->isEnabled());
        QVERIFY(rig.window->closeAllowed());
        // hasFocus() needs an active window, which the test may not have, so the window's recorded
        // focus widget is accepted as well.
        QVERIFY(rig.button("Command4(0)")->hasFocus() || rig.window->focusWidget() == rig.button("Command4(0)"));
        QCOMPARE(rig.status.text(), QStringLiteral("Communication Over\uFF01"));
        // A switch filled by the load, clicked later, writes only then.
        QVERIFY(rig.writes().isEmpty());
    }

    void peakCurrentAndInputWord_data()
    {
        QTest::addColumn<int>("peak");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("word");
        QTest::addColumn<bool>("falling");
        QTest::addColumn<bool>("high");
        // The expected options follow bits of the word: bit 1 (value 2) selects Option1(1) and bit
        // 2 (value 4) selects Option1(5); 7 and 0x0106 have both bits, 2 has only bit 1, and 0 has
        // neither.
        QTest::newRow("8397, 0") << 8397 << "8.20" << 0 << false << false;
        QTest::newRow("0, 7") << 0 << "0.00" << 7 << true << true;
        QTest::newRow("65535, 0x0106") << 65535 << "64.00" << 0x0106 << true << true;
        QTest::newRow("1024, 2") << 1024 << "1.00" << 2 << true << false;
    }

    void peakCurrentAndInputWord()
    {
        QFETCH(int, peak);
        QFETCH(QString, shown);
        QFETCH(int, word);
        QFETCH(bool, falling);
        QFETCH(bool, high);
        SystemConfigRig rig;
        rig.model().setRam(31, quint16(peak));
        rig.model().setRam(255, quint16(word));
        // Register 150 at 0 keeps Check2(2) unchecked, with its low-active caption, in every row.
        rig.model().setRam(150, 0);
        QVERIFY(rig.openLoaded());
        QCOMPARE(rig.text("Text1(9)"), shown);
        QCOMPARE(rig.option("Option1(1)")->isChecked(), falling);
        QCOMPARE(rig.option("Option1(0)")->isChecked(), !falling);
        QCOMPARE(rig.option("Option1(5)")->isChecked(), high);
        QCOMPARE(rig.option("Option1(4)")->isChecked(), !high);
        QCOMPARE(rig.window->inputFlags(), quint16(word));
        QCOMPARE(rig.check("Check2(2)")->checkState(), Qt::Unchecked);
        QCOMPARE(rig.check("Check2(2)")->text(), QStringLiteral("Low-active ENA"));
    }

    void noDriveDisablesTheWindow()
    {
        SystemConfigRig rig;
        // Every request is dropped, so the load never gets its first reply.
        rig.dropAll();
        rig.open();
        QVERIFY(rig.settle());

        // The first read, register 31, is sent 12 times without an answer, and the load stops
        // there without reading anything else.
        QCOMPARE(rig.readRegisters(), QList<int>(12, 31));
        QCOMPARE(rig.shownMessages(), QStringList {comError});
        // The window is disabled but can still be closed, and the status keeps the busy text.
        QVERIFY(!rig.window->isEnabled());
        QVERIFY(rig.window->closeAllowed());
        // The controls keep their design values, e.g. 3 for the peak current.
        QCOMPARE(rig.text("Text1(9)"), QStringLiteral("3"));
        QCOMPARE(rig.check("Check2(1)")->checkState(), Qt::PartiallyChecked);
        QCOMPARE(rig.check("Check2(0)")->checkState(), Qt::Checked);
        QCOMPARE(rig.status.text(), busy);

        // The close succeeds at once and clears both open flags in the app state.
        QVERIFY(rig.window->close());
        QVERIFY(!rig.appState.windowOpen[3]);
        QVERIFY(!rig.appState.childOpen);
    }

    void switchReadFailsAfterTheFirst()
    {
        SystemConfigRig rig;
        rig.model().setRam(149, 0);
        rig.answerThenDrop(14, 1000); // 13 read steps and register 149
        rig.open();
        QVERIFY(rig.settle());

        // Register 149 is read and shown; then 150 is sent 12 times without an answer and the load
        // ends, so 151, 152, 148 and 9 are never read.
        QCOMPARE(rig.readRegisters().mid(13), QList<int>() << 149 << QList<int>(12, 150));
        QCOMPARE(rig.shownMessages(), QStringList {comError});
        // The read of 149 succeeded with 0, so Check2(1) is unchecked, while Check2(2) keeps its
        // design partial state.
        QCOMPARE(rig.check("Check2(1)")->checkState(), Qt::Unchecked);
        QCOMPARE(rig.check("Check2(2)")->checkState(), Qt::PartiallyChecked);
        QCOMPARE(rig.check("Check2(2)")->text(), QStringLiteral("Low-active ENA"));
        QVERIFY(!rig.window->isEnabled());
        QVERIFY(rig.window->close());
    }

    // Every read of the load waits w (7 ms) after its request; those of the
    // read step wait w once more after their success, the five switch reads
    // and the pulser's do not.
    void loadWaits()
    {
        SystemConfigRig rig;
        rig.open();
        QVERIFY(rig.settle());
        const QList<qint64> &times = rig.port.writeTimes;
        // Each read request is 8 bytes long, so the 19 reads put 152 timed bytes on the port.
        QCOMPARE(times.size(), 19 * 8);
        // Gap from the last byte of one request to the first byte of the next; e.g. for request 0
        // it is times[8] - times[7].
        const auto gapAfter = [&](int request) { return times[(request + 1) * 8] - times[request * 8 + 7]; };
        // After the last byte: 1 ms byte gap, w, a 1 ms pass after taking the
        // reply, and for the read step w again.
        for (int request = 0; request < 13; ++request) {
            // For the 13 read-step requests, the gap lies between 15 ms (1 + 7 + 7) and 17 ms,
            // which allows for the 1 ms passes.
            QVERIFY2(gapAfter(request) >= 1 + 7 + 7, qPrintable(QString::number(gapAfter(request))));
            QVERIFY2(gapAfter(request) <= 1 + 7 + 1 + 7 + 1, qPrintable(QString::number(gapAfter(request))));
        }
        // Indexes 13 to 17 are the five switch reads, each gapping 8 to 10 ms; the last request,
        // the pulser's register 9, has no following request to measure against.
        for (int request = 13; request < 18; ++request) {
            QVERIFY2(gapAfter(request) >= 1 + 7, qPrintable(QString::number(gapAfter(request))));
            QVERIFY2(gapAfter(request) <= 1 + 7 + 1 + 1, qPrintable(QString::number(gapAfter(request))));
        }
    }
};

// QTEST_MAIN supplies main() with the application object that the widgets need.
QTEST_MAIN(SystemConfigLoadTest)
#include "test_system_config_load.moc"
