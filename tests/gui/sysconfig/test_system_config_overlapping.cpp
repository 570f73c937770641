#include "SystemConfigRig.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QTest>

namespace {
using Writes = QList<QPair<int, int>>;
const Writes startWrites {{28, 1}, {26, 1}, {25, 5}, {24, 1000}, {27, 50}, {22, 10}, {9, 1}};
const QString over = QStringLiteral("Communication Over\uFF01");
const QString pulserCheck = QStringLiteral("Please Close the InternerPulser! | Tunevo");
const QString comError = QStringLiteral("Please check connection and restart\uFF01 | Com Error\uFF01");

// The window in a shown, active frame, so clicks, focus and hiding behave as on a screen.
bool openOnScreen(SystemConfigRig &rig)
{
    if (!rig.openLoaded(SystemConfigRig::InFrame))
        return false;
    rig.mainArea->activateWindow();
    QApplication::setActiveWindow(rig.mainArea.get());
    return QTest::qWaitForWindowActive(rig.mainArea.get());
}

// Virtual time runs until the drive has seen `count` requests in all.
void untilRequests(SystemConfigRig &rig, int count)
{
    for (int ms = 0; ms < 10000 && rig.port.requests.size() < count; ++ms)
        rig.clock.advance(1);
}

void deleteClosedWindows()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

// Overlapping actions a user brings to the system configuration window: the
// drive ends holding what the window shows, and nothing is written that the
// user did not ask for.
class SystemConfigOverlappingTest : public QObject {
    Q_OBJECT
private slots:
    // Two Enters in one box while the first still talks to the drive: the
    // second writes what was typed (3), not the first one's read-back ("2.00").
    void queuedEnterWritesWhatWasTyped()
    {
        SystemConfigRig rig;
        QVERIFY(rig.openLoaded());
        rig.type("Text1(9)", "2");
        rig.clock.advance(3);
        rig.type("Text1(9)", "3");
        QVERIFY(rig.settle());
        QCOMPARE(rig.writes(), (Writes {{31, 2048}, {31, 3072}}));
        QCOMPARE(rig.model().ram(31), quint16(3072));
        QCOMPARE(rig.text("Text1(9)"), QStringLiteral("3.00"));
        QVERIFY(rig.messages.shown.isEmpty());
    }

    // The second click of a double click on Start lands on Stop, which has
    // just taken Start's place: it is swallowed, the pulser starts once.
    void doubleClickOnStartStartsThePulser()
    {
        SystemConfigRig rig;
        QVERIFY(openOnScreen(rig));
        QPushButton *start = rig.button("Command4(0)");
        QPushButton *stop = rig.button("Command4(1)");
        QTest::mouseClick(start, Qt::LeftButton);
        QVERIFY(!stop->isHidden());
        QTest::mouseDClick(stop, Qt::LeftButton);
        QTest::mouseRelease(stop, Qt::LeftButton);
        QVERIFY(rig.settle());

        QCOMPARE(rig.writes(), startWrites);
        QVERIFY(rig.model().pulser().running());
        QVERIFY(!stop->isHidden() && start->isHidden());
        QCOMPARE(rig.status.text(), over);
    }

    // The same on Stop: the pulser stops and does not start again.
    void doubleClickOnStopStopsThePulser()
    {
        SystemConfigRig rig;
        QVERIFY(openOnScreen(rig));
        QPushButton *start = rig.button("Command4(0)");
        QPushButton *stop = rig.button("Command4(1)");
        QTest::mouseClick(start, Qt::LeftButton);
        QVERIFY(rig.settle());
        rig.port.requests.clear();

        QTest::mouseClick(stop, Qt::LeftButton);
        QTest::mouseDClick(start, Qt::LeftButton);
        QTest::mouseRelease(start, Qt::LeftButton);
        QVERIFY(rig.settle());

        QCOMPARE(rig.writes(), (Writes {{9, 0}}));
        QVERIFY(!rig.model().pulser().running());
        QVERIFY(!start->isHidden() && stop->isHidden());
    }

    // Stop clicked while Start still writes (after the double-click
    // interval): Start ends after its running write and Stop's 0 comes last;
    // "Communication Over！" comes only when Stop has done so.
    void stopWinsOverAStartStillWriting_data()
    {
        QTest::addColumn<int>("clickAfter"); // requests of Start on the line when Stop is clicked
        for (int sent = 1; sent <= 7; ++sent)
            QTest::addRow("after %d writes", sent) << sent;
    }
    void stopWinsOverAStartStillWriting()
    {
        QFETCH(int, clickAfter);
        SystemConfigRig rig;
        QVERIFY(openOnScreen(rig));
        QTest::mouseClick(rig.button("Command4(0)"), Qt::LeftButton);
        untilRequests(rig, clickAfter);
        QTest::mouseClick(rig.button("Command4(1)"), Qt::LeftButton);
        QVERIFY(rig.status.text() != over);
        QVERIFY(rig.settle());

        const Writes writes = rig.writes();
        QCOMPARE(writes.last(), qMakePair(9, 0));
        QCOMPARE(writes.mid(0, writes.size() - 1), startWrites.mid(0, clickAfter));
        QVERIFY(!rig.model().pulser().running());
        QVERIFY(!rig.button("Command4(0)")->isHidden());
        QVERIFY(rig.button("Command4(1)")->isHidden());
        QCOMPARE(rig.status.text(), over);
        QVERIFY(rig.window->closeAllowed());
    }

    // Hiding the focused Start moves no focus into a box: with the drive
    // holding 1030 in register 31 (shown 1.01, which would go back as 1034),
    // Start, Stop and a click on a switch write exactly what they are.
    void programFocusMovesWriteNothing()
    {
        SystemConfigRig rig;
        rig.model().setRam(31, 1030);
        QVERIFY(openOnScreen(rig));
        QCOMPARE(rig.text("Text1(9)"), QStringLiteral("1.01"));
        QTest::mouseClick(rig.button("Command4(0)"), Qt::LeftButton);
        QVERIFY(rig.settle());
        QTest::mouseClick(rig.button("Command4(1)"), Qt::LeftButton);
        QVERIFY(rig.settle());
        QTest::mouseClick(rig.check("Check2(1)"), Qt::LeftButton);
        QVERIFY(rig.settle());

        QCOMPARE(rig.writes(), (startWrites + Writes {{9, 0}, {149, 0}}));
        QCOMPARE(rig.model().ram(31), quint16(1030));
    }

    // A pulser left running when the window closed is shown running when it opens again.
    void reopenedWindowShowsARunningPulser()
    {
        SystemConfigRig rig;
        rig.model().writeRegister(9, 1);
        QVERIFY(rig.openLoaded(SystemConfigRig::InFrame));
        QVERIFY(!rig.button("Command4(1)")->isHidden());
        QVERIFY(rig.button("Command4(0)")->isHidden());
        QVERIFY(!rig.frame->close());
        deleteClosedWindows();
        QCOMPARE(rig.shownMessages(), QStringList {pulserCheck});
        QVERIFY(!rig.frame);
    }

    // The load reads the run register last, after the five switches.
    void loadReadsThePulsersRunRegisterLast()
    {
        SystemConfigRig rig;
        rig.open();
        QVERIFY(rig.settle());
        const QList<int> reads = rig.readRegisters();
        QCOMPARE(reads.size(), 19);
        QCOMPARE(reads.mid(13), (QList<int> {149, 150, 151, 152, 148, 9}));
        QVERIFY(!rig.button("Command4(0)")->isHidden());
    }

    // A value read beyond its slider's range (68 = 20000, the slider at 13000):
    // Enter writes the limit and shows it, so the box shows what the drive holds.
    void enterOnAValueBeyondTheSliderWritesTheLimit()
    {
        SystemConfigRig rig;
        rig.model().setRam(68, 20000);
        QVERIFY(rig.openLoaded());
        QCOMPARE(rig.text("Text3(3)"), QStringLiteral("20000"));
        QCOMPARE(rig.slider("Slider2(0)")->value(), 13000);
        rig.type("Text3(3)", "20000");
        QVERIFY(rig.settle());
        QCOMPARE(rig.writes(), (Writes {{68, 13000}}));
        QCOMPARE(rig.text("Text3(3)"), QStringLiteral("13000"));
        QCOMPARE(rig.model().ram(68), quint16(13000));
    }

    // A switch toggled through assistive technology is written like a click.
    void switchToggledByAssistiveTechnologyIsWritten()
    {
        SystemConfigRig rig;
        QVERIFY(rig.openLoaded());
        QCheckBox *box = rig.check("Check2(1)");
        QVERIFY(box->isChecked());
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(box);
        QVERIFY(accessible && accessible->actionInterface());
        accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(!box->isChecked());
        QVERIFY(rig.settle());
        QCOMPARE(rig.writes(), (Writes {{149, 0}}));
        QCOMPARE(rig.model().ram(149), quint16(0));
    }

    // A Start that gave up leaves the window failed: one close closes it,
    // also when a close was refused during Start's retries. The pulser never
    // started (register 9 was not written), so that close does not warn.
    void oneCloseAfterAStartThatGaveUp()
    {
        SystemConfigRig rig;
        QVERIFY(rig.openLoaded(SystemConfigRig::InFrame));
        rig.dropAll();
        rig.button("Command4(0)")->click();
        rig.clock.advance(100);
        QVERIFY(!rig.frame->close()); // refused while Start retries
        deleteClosedWindows();
        QVERIFY(rig.frame);
        QVERIFY(rig.settle());
        QCOMPARE(rig.shownMessages(), (QStringList {pulserCheck, comError}));

        QVERIFY(!rig.button("Command4(0)")->isHidden());
        rig.frame->close();
        rig.clock.advance(10);
        deleteClosedWindows();
        QVERIFY(!rig.frame);
        QCOMPARE(rig.shownMessages(), (QStringList {pulserCheck, comError}));
    }
};

QTEST_MAIN(SystemConfigOverlappingTest)
#include "test_system_config_overlapping.moc"
