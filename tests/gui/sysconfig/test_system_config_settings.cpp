/*
 * Exercises the motor settings number boxes (Text1), the direction and input option buttons
 * (Option1, Option2) and the switches (Check2, Check3). A box writes its register on Enter or when
 * left, and cuts input out of range with a prompt. Each box tested here except Text1(8) then reads
 * the register back, so it shows what the drive holds. An option button writes when the user gives
 * it focus, and a switch writes on each click. After 12 unanswered requests each kind shows the
 * connection message once and disables the window, which can still be closed.
 */
#include "SystemConfigRig.h"

#include <QTest>

namespace {
const QString comError = QStringLiteral("Please check connection and restart\uFF01 | Com Error\uFF01");
} // namespace

// The motor settings boxes and the input and protection switches.
class SystemConfigSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void numberBoxes_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");   // after the change has ended
        QTest::addColumn<QString>("message"); // text | title, or empty
        QTest::addColumn<int>("reg");
        QTest::addColumn<int>("value");
        // readBack means the write is followed by a read of the same register, whose value then
        // replaces the box text.
        QTest::addColumn<bool>("readBack");

        const QString peak = QStringLiteral("Please insert suitable Peak Current 0 to 8.2A \uFF01 | Prompt\uFF01");
        // Register 31 values fit 1024 per unit shown: 9 is cut to 8.2, 8.2 × 1024 = 8396.8 is
        // written as 8397 and reads back as "8.20", and 8.25 × 1024 = 8448.
        QTest::newRow("peak 9") << "Text1(9)" << "9" << "8.20" << peak << 31 << 8397 << true;
        QTest::newRow("peak 8.25") << "Text1(9)" << "8.25" << "8.25" << "" << 31 << 8448 << true;
        QTest::newRow("peak 0") << "Text1(9)" << "0" << "0.00" << peak << 31 << 0 << true;
        QTest::newRow("peak empty") << "Text1(9)" << "" << "0.00" << peak << 31 << 0 << true;
        QTest::newRow("micro 600") << "Text1(8)" << "600" << "512"
                                   << "Micro step range is 1 to 512\uFF01 | Prompt!" << 32 << 512 << false;
        // The micro step box has no read-back, so 2.5 is written as 2 but the box keeps the typed
        // "2.5".
        QTest::newRow("micro 2.5") << "Text1(8)" << "2.5" << "2.5" << "" << 32 << 2 << false;
        QTest::newRow("damping 0") << "Text1(5)" << "0" << "0"
                                   << "Electronic damping range is 0 to 6000 \uFF01 | Prompt\uFF01" << 153 << 0 << true;
        // An empty box writes 0; in the idle time box 0 is raised to 1 with a prompt.
        QTest::newRow("idle current empty") << "Text1(0)" << "" << "0" << "" << 78 << 0 << true;
        QTest::newRow("idle time 5000") << "Text1(1)" << "5000" << "5000" << "" << 79 << 5000 << true;
        QTest::newRow("idle time 0") << "Text1(1)" << "0" << "1"
                                     << "Please insert suitable Idle Time(0\uFF5E1000)\uFF01 | Prompt!" << 79 << 1 << true;
    }

    void numberBoxes()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, message);
        QFETCH(int, reg);
        QFETCH(int, value);
        QFETCH(bool, readBack);

        SystemConfigRig rig;
        QVERIFY(rig.openLoaded());
        rig.type(box, typed);
        QVERIFY(rig.settle());

        QCOMPARE(rig.text(box), shown);
        QCOMPARE(rig.shownMessages(), message.isEmpty() ? QStringList() : QStringList {message});
        QCOMPARE(rig.writes(), (QList<QPair<int, int>> {{reg, value}}));
        QCOMPARE(rig.model().ram(reg), quint16(value));
        QCOMPARE(rig.readRegisters(), readBack ? QList<int> {reg} : QList<int>());
        QVERIFY(rig.window->closeAllowed());
        QCOMPARE(rig.status.text(), QStringLiteral("Communication Over\uFF01")); // left as the load set it
    }

    // The box shows what the drive holds after the write, not what was typed.
    void readBackShowsTheDrivesValue()
    {
        SystemConfigRig rig;
        QVERIFY(rig.openLoaded());
        rig.type("Text1(9)", "1.05");
        QVERIFY(rig.settle());
        // 1.05 × 1024 = 1075.2 is written as 1075, which reads back as 1.0498… and shows as
        // "1.05"; 0.0001 gives 0, shown with two decimals.
        QCOMPARE(rig.model().ram(31), quint16(1075));
        QCOMPARE(rig.text("Text1(9)"), QStringLiteral("1.05"));
        rig.type("Text1(9)", "0.0001");
        QVERIFY(rig.settle());
        QCOMPARE(rig.model().ram(31), quint16(0));
        QCOMPARE(rig.text("Text1(9)"), QStringLiteral("0.00"));
    }

    void keysOtherThanDigitsAreDiscarded()
    {
        SystemConfigRig rig;
        QVERIFY(rig.openLoaded());
        rig.type("Text1(8)", "-1a2.5x", false);
        // Only digits and the dot are kept: the minus sign and letters are dropped, but a second
        // dot is accepted.
        QCOMPARE(rig.text("Text1(8)"), QStringLiteral("12.5"));
        rig.type("Text1(1)", "1.2.3", false);
        QCOMPARE(rig.text("Text1(1)"), QStringLiteral("1.2.3"));
        QVERIFY(rig.writes().isEmpty());
        rig.leave("Text1(1)");
        QVERIFY(rig.settle());
        QCOMPARE(rig.writes(), (QList<QPair<int, int>> {{79, 1}})); // 1.2, below 1
    }

    void enterThenLeavingWritesTwice()
    {
        SystemConfigRig rig;
        QVERIFY(rig.openLoaded());
        rig.type("Text1(0)", "30");
        QVERIFY(rig.settle());
        // Enter has already written and read back 30; leaving the box repeats both for the
        // unchanged value.
        rig.leave("Text1(0)");
        QVERIFY(rig.settle());
        QCOMPARE(rig.writes(), (QList<QPair<int, int>> {{78, 30}, {78, 30}}));
        QCOMPARE(rig.readRegisters(), (QList<int> {78, 78}));
    }

    // The write waits w and w again after its success; the read-back follows.
    void numberBoxWaits()
    {
        SystemConfigRig rig;
        QVERIFY(rig.openLoaded());
        rig.port.writeTimes.clear();
        rig.type("Text1(5)", "1200");
        QVERIFY(rig.settle());
        const QList<qint64> &times = rig.port.writeTimes;
        // Two 8-byte frames, the write and its read-back. The gap between them holds one tick and
        // two waits of 7, with up to two ticks of slack.
        QCOMPARE(times.size(), 16);
        const qint64 gap = times[8] - times[7];
        QVERIFY2(gap >= 1 + 7 + 7 && gap <= 1 + 7 + 1 + 7 + 1, qPrintable(QString::number(gap)));
    }

    void directionDefKeepsTheOtherBits()
    {
        SystemConfigRig rig;
        rig.model().setRam(255, 0x0106);
        QVERIFY(rig.openLoaded());
        // Focusing Option1(4) clears 0x0004 in register 255 and keeps the other bits, so 0x0106
        // becomes 0x0102; the window is busy until the write is answered.
        rig.focus("Option1(4)");
        QVERIFY(!rig.window->closeAllowed());
        QCOMPARE(rig.status.text(), QStringLiteral("In Communications Equipment\u2026\u2026"));
        QVERIFY(rig.settle());
        QCOMPARE(rig.writes(), (QList<QPair<int, int>> {{255, 0x0102}}));
        QCOMPARE(rig.model().ram(255), quint16(0x0102));
        QVERIFY(rig.window->closeAllowed());
        QCOMPARE(rig.status.text(), QStringLiteral("Communication Over\uFF01"));

        // Tabbing onto the selected button writes again.
        rig.focus("Option1(4)");
        QVERIFY(rig.settle());
        // Option1(5) sets the same bit again: 0x0102 | 0x0004 = 0x0106.
        rig.focus("Option1(5)");
        QVERIFY(rig.settle());
        QCOMPARE(rig.writes(), (QList<QPair<int, int>> {{255, 0x0102}, {255, 0x0102}, {255, 0x0106}}));
        QVERIFY(rig.messages.shown.isEmpty());
    }

    // A focus that the user did not give (the window becoming active again
    // after a message box) writes nothing.
    void focusOnActivationWritesNothing()
    {
        SystemConfigRig rig;
        QVERIFY(rig.openLoaded());
        // Qt::ActiveWindowFocusReason is the reason Qt gives when focus returns with window
        // activation; rig.focus on the same button does write, as the test above shows.
        QFocusEvent in(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
        QCoreApplication::sendEvent(rig.option("Option1(4)"), &in);
        QVERIFY(rig.settle());
        QVERIFY(rig.writes().isEmpty());
    }

    void switches()
    {
        SystemConfigRig rig;
        rig.model().setRam(150, 0);
        rig.model().setRam(149, 0);
        QVERIFY(rig.openLoaded());

        // With 150 and 149 loaded as 0, this click checks Check2(2) and writes 1. Its caption
        // follows the state at once, before the write is answered.
        rig.check("Check2(2)")->click();
        QVERIFY(rig.settle());
        QCOMPARE(rig.check("Check2(2)")->text(), QStringLiteral("High-active ENA"));
        rig.check("Check2(2)")->click();
        QCOMPARE(rig.check("Check2(2)")->text(), QStringLiteral("Low-active ENA"));
        QVERIFY(rig.settle());
        rig.check("Check2(1)")->click();
        rig.check("Check2(4)")->click();
        rig.check("Check2(0)")->click();
        rig.check("Check3")->click();
        rig.focus("Option2(1)");
        rig.focus("Option2(0)");
        QVERIFY(rig.settle());

        // Each switch writes its own register: Check2(1) 149, Check2(4) 152, Check2(0) 148, Check3
        // 80. Option2(1) and then Option2(0) write 1 and 0 to register 151.
        QCOMPARE(rig.writes(), (QList<QPair<int, int>> {
                                   {150, 1}, {150, 0}, {149, 1}, {152, 0}, {148, 0}, {80, 1}, {151, 1}, {151, 0}}));
        QCOMPARE(rig.model().ram(149), quint16(1));
        QCOMPARE(rig.model().ram(80), quint16(1));
        QVERIFY(rig.messages.shown.isEmpty());
        QVERIFY(rig.window->closeAllowed());
    }

    // A switch exchange returns at its first success: no second wait.
    void switchWaits()
    {
        SystemConfigRig rig;
        QVERIFY(rig.openLoaded());
        rig.check("Check2(1)")->click();
        rig.check("Check2(4)")->click();
        QVERIFY(rig.settle());
        const QList<qint64> &times = rig.port.writeTimes;
        const qsizetype first = times.size() - 16;
        // Two switch writes back to back: the gap holds one wait and a tick, plus slack, against
        // the two waits of a number box write.
        const qint64 gap = times[first + 8] - times[first + 7];
        QVERIFY2(gap >= 1 + 7 && gap <= 1 + 7 + 1 + 1, qPrintable(QString::number(gap)));
    }

    void failedWriteDisablesTheWindow_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("number box") << "Text1(8)";
        QTest::newRow("switch") << "Check2(0)";
        QTest::newRow("direction") << "Option1(5)";
    }

    void failedWriteDisablesTheWindow()
    {
        QFETCH(QString, control);
        SystemConfigRig rig;
        QVERIFY(rig.openLoaded());
        rig.dropAll();
        // Each kind starts its write its own way: typing ends with Enter, a switch is clicked, and
        // a direction button is given focus.
        if (control.startsWith(QLatin1String("Text1")))
            rig.type(control, "16");
        else if (control.startsWith(QLatin1String("Check")))
            rig.check(control)->click();
        else
            rig.focus(control);
        QVERIFY(rig.settle());
        // Twelve requests in each case before the single message; closing the disabled window then
        // clears childOpen.
        QCOMPARE(rig.port.requests.size(), 12);
        QCOMPARE(rig.shownMessages(), QStringList {comError});
        QVERIFY(!rig.window->isEnabled());
        QVERIFY(rig.window->closeAllowed());
        QVERIFY(rig.window->close());
        QVERIFY(!rig.appState.childOpen);
    }
};

QTEST_MAIN(SystemConfigSettingsTest)
#include "test_system_config_settings.moc"
