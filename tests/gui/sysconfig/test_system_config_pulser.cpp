/*
 * Drives the system configuration window's internal pulser through SystemConfigRig and checks what
 * the simulated drive received. Each test acts on Start (Command4(0)), Stop (Command4(1)), the
 * speed slider Slider4 or the Text4 boxes, then lets virtual time run with settle(). It then
 * checks the register writes, the pulser's state, which button is shown, the status text and
 * whether close is allowed. Start sends seven writes in a fixed order ending with register 9 = 1,
 * and the Text4 boxes and Check1 switches only feed those writes. After dropAll() no write is
 * answered, so retries run out and the failure message appears.
 */
#include "SystemConfigRig.h"

#include <QTest>

namespace {
const QString comError = QStringLiteral("Please check connection and restart\uFF01 | Com Error\uFF01");
// Status text while an exchange is on the line; "Communication Over！" replaces it when the
// exchange ends.
const QString busy = QStringLiteral("In Communications Equipment\u2026\u2026");
} // namespace

// The internal pulser: Start, Stop, the speed slider and the distance box.
class SystemConfigPulserTest : public QObject {
    Q_OBJECT
private slots:
    // The click takes effect before any write is answered: busy status, close refused, Start
    // hidden and Stop shown. After settle() the seven writes carry the default box and switch
    // values.
    void startWritesInOrder()
    {
        SystemConfigRig rig;
        QVERIFY(rig.openLoaded());
        rig.button("Command4(0)")->click();
        QCOMPARE(rig.status.text(), busy);
        QVERIFY(!rig.window->closeAllowed());
        QVERIFY(rig.button("Command4(0)")->isHidden());
        QVERIFY(!rig.button("Command4(1)")->isHidden());
        QVERIFY(rig.settle());

        QCOMPARE(rig.writes(), (QList<QPair<int, int>> {{28, 1}, {26, 1}, {25, 5}, {24, 1000}, {27, 50}, {22, 10}, {9, 1}}));
        QVERIFY(rig.model().pulser().running());
        QCOMPARE(rig.model().pulser().speed(), quint16(10));
        QVERIFY(rig.window->closeAllowed());
        QCOMPARE(rig.status.text(), QStringLiteral("Communication Over\uFF01"));

        // Each write waits w after its request and w again after its success.
        const QList<qint64> &times = rig.port.writeTimes;
        // writeTimes holds one time per byte and each request is 8 bytes, so first is the first
        // byte of Start's seven frames. times[first + 7] ends the first write and times[first + 8]
        // begins the second. The bounds count w as 7: one tick plus two waits, with up to two
        // ticks more.
        const qsizetype first = times.size() - 7 * 8;
        const qint64 gap = times[first + 8] - times[first + 7];
        QVERIFY2(gap >= 1 + 7 + 7 && gap <= 1 + 7 + 1 + 7 + 1, qPrintable(QString::number(gap)));

        // Stop is a single write of 0 to register 9, and close stays refused until it is answered.
        rig.button("Command4(1)")->click();
        QVERIFY(!rig.window->closeAllowed());
        QVERIFY(rig.settle());
        QCOMPARE(rig.writes().last(), qMakePair(9, 0));
        QVERIFY(!rig.model().pulser().running());
        QVERIFY(!rig.button("Command4(0)")->isHidden());
        QVERIFY(rig.button("Command4(1)")->isHidden());
        QVERIFY(rig.window->closeAllowed());
    }

    void boxesAndSwitches()
    {
        SystemConfigRig rig;
        QVERIFY(rig.openLoaded());
        // Unchecking both Check1 switches sends 0 for registers 28 and 26. The distance 2.5 goes
        // out as 250, 70000 is cut to 65535, and the empty box sends 0.
        rig.check("Check1(0)")->click();
        rig.check("Check1(1)")->click();
        rig.type("Text4(4)", "2.5");
        rig.type("Text4(5)", "70000");
        rig.type("Text4(6)", "");
        QVERIFY(rig.writes().isEmpty()); // Enter in these boxes does nothing
        rig.button("Command4(0)")->click();
        QVERIFY(rig.settle());
        QCOMPARE(rig.writes(), (QList<QPair<int, int>> {{28, 0}, {26, 0}, {25, 65535}, {24, 250}, {27, 0}, {22, 10}, {9, 1}}));
        QVERIFY(rig.messages.shown.isEmpty());
    }

    void distanceIsLimitedTo655()
    {
        SystemConfigRig rig;
        QVERIFY(rig.openLoaded());
        // Passing false leaves out the Enter, yet 700 is already cut to 655 with a prompt. Start
        // then sends 655 × 100 = 65500 as its fourth write, register 24, and no second message
        // follows.
        rig.type("Text4(4)", "700", false);
        QCOMPARE(rig.text("Text4(4)"), QStringLiteral("655"));
        QCOMPARE(rig.shownMessages(), QStringList {QStringLiteral("Input should be\uFF1A0\uFF5E655 | Tunevo")});
        rig.button("Command4(0)")->click();
        QVERIFY(rig.settle());
        QCOMPARE(rig.writes()[3], qMakePair(24, 65500));
        QCOMPARE(rig.messages.shown.size(), 1);
    }

    void speedWhileRunning()
    {
        SystemConfigRig rig;
        QVERIFY(rig.openLoaded());
        rig.button("Command4(0)")->click();
        QVERIFY(rig.settle());
        rig.port.requests.clear();

        // While running, a slider change is one write of register 22, and the label keeps the old
        // speed until that write is answered.
        rig.slider("Slider4")->setValue(1234);
        QCOMPARE(rig.control<QLabel>("Label2")->text(), QStringLiteral("10")); // shown once the drive took it
        QVERIFY(rig.settle());
        QCOMPARE(rig.writes(), (QList<QPair<int, int>> {{22, 1234}}));
        QCOMPARE(rig.control<QLabel>("Label2")->text(), QStringLiteral("1234"));
        QVERIFY(rig.model().pulser().running());
        QCOMPARE(rig.model().pulser().speed(), quint16(1234));
    }

    // The speed slider moved while Start's writes run: Start sends the value
    // shown when it comes to the speed, and the drive ends at the last one.
    void speedDuringStart()
    {
        SystemConfigRig rig;
        QVERIFY(rig.openLoaded());
        rig.button("Command4(0)")->click();
        // Five ticks let Start begin its writes before the slider moves, so the speed write, sixth
        // in order, picks up 2000 and the default 10 is never sent.
        rig.clock.advance(5);
        rig.slider("Slider4")->setValue(2000);
        QVERIFY(rig.settle());
        const auto writes = rig.writes();
        QCOMPARE(writes.first(), qMakePair(28, 1));
        QCOMPARE(writes.last(), qMakePair(9, 1));
        QVERIFY(writes.contains(qMakePair(22, 2000)));
        QVERIFY(!writes.contains(qMakePair(22, 10)));
        QCOMPARE(rig.model().pulser().speed(), quint16(2000));
        QCOMPARE(rig.control<QLabel>("Label2")->text(), QStringLiteral("2000"));
    }

    void speedFailureKeepsTheLabel()
    {
        SystemConfigRig rig;
        QVERIFY(rig.openLoaded());
        rig.dropAll();
        rig.slider("Slider4")->setValue(600);
        QVERIFY(rig.settle());
        // A speed write gives up after five attempts, like the resonance sliders, not after the
        // twelve of Start's first write.
        QCOMPARE(rig.writes(), (QList<QPair<int, int>>(5, {22, 600})));
        QCOMPARE(rig.shownMessages(), QStringList {comError});
        QCOMPARE(rig.control<QLabel>("Label2")->text(), QStringLiteral("10"));
        QVERIFY(!rig.window->isEnabled());
    }

    void startWithoutDrive()
    {
        SystemConfigRig rig;
        QVERIFY(rig.openLoaded());
        rig.dropAll();
        rig.button("Command4(0)")->click();
        QVERIFY(rig.settle());
        // Start retries its first write, register 28, twelve times and then drops the sequence
        // without reaching the other six.
        QCOMPARE(rig.writes(), (QList<QPair<int, int>>(12, {28, 1})));
        QCOMPARE(rig.shownMessages(), QStringList {comError});
        QVERIFY(!rig.window->isEnabled());
        // Register 9 was never written: the window shows the pulser standing.
        QVERIFY(!rig.button("Command4(0)")->isHidden());
        QVERIFY(rig.button("Command4(1)")->isHidden());
        QVERIFY(rig.window->closeAllowed());
        QCOMPARE(rig.status.text(), busy);
    }

    void closingWhileRunningWarnsAndCloses()
    {
        SystemConfigRig rig;
        QVERIFY(rig.openLoaded(SystemConfigRig::InFrame));
        rig.button("Command4(0)")->click();
        QVERIFY(rig.settle());
        rig.port.requests.clear();

        // close() returns false because the running pulser's warning is posted first. The window
        // and frame both read null only after posted events and deferred deletes are sent.
        QVERIFY(!rig.frame->close()); // the pulser check comes first
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(rig.shownMessages(), QStringList {QStringLiteral("Please Close the InternerPulser! | Tunevo")});
        QVERIFY(!rig.window);
        QVERIFY(!rig.frame);
        QVERIFY(!rig.appState.childOpen);
        QVERIFY(!rig.appState.windowOpen[3]);
        QVERIFY(rig.port.requests.isEmpty());
        QVERIFY(rig.model().pulser().running()); // the close sends nothing
    }
};

QTEST_MAIN(SystemConfigPulserTest)
#include "test_system_config_pulser.moc"
