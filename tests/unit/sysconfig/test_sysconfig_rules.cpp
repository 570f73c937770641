/*
 * Checks the system configuration window's rules without a window: how each number box replaces an
 * out-of-range entry and which word it writes to which register, how read-back words are shown,
 * how single input-flag bits are set and cleared, how the pulser's texts become register values,
 * and how values are rounded onto sliders. Each rule is looked up by box index through
 * NumberBoxRules, and its change() result gives both the replacement text and the value later
 * turned into a register word.
 */
#include "link/RegisterWord.h"
#include "sysconfig/InputFlags.h"
#include "sysconfig/NumberBoxRules.h"
#include "sysconfig/PulserValues.h"

#include <QTest>


namespace {
const QString peakMessage = QStringLiteral("Please insert suitable Peak Current 0 to 8.2A \uFF01");
const QString microMessage = QStringLiteral("Micro step range is 1 to 512\uFF01");
const QString dampMessage = QStringLiteral("Electronic damping range is 0 to 6000 \uFF01");
const QString idleCurrentMessage = QStringLiteral("Please insert suitable Idle Current(0\uFF5E100)\uFF01");
const QString idleTimeMessage = QStringLiteral("Please insert suitable Idle Time(0\uFF5E1000)\uFF01");
// The two titles differ only in the exclamation mark: a full-width one for some boxes, ASCII for
// others.
const QString promptWide = QStringLiteral("Prompt\uFF01");
const QString promptAscii = QStringLiteral("Prompt!");
} // namespace

// The rules of the system configuration window that need no window: the
// number boxes, the input-flag bits, the pulser's values and the sliders'
// rounding.
class SysConfigRulesTest : public QObject {
    Q_OBJECT
private slots:
    void numberBoxes_data()
    {
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("replacement"); // empty: the entry passes
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("reg");
        QTest::addColumn<int>("written");

        // The peak box writes amps × 1024 rounded: 8.2 × 1024 = 8396.8 gives 8397, and 8.25 gives
        // 8448 exactly.
        QTest::newRow("peak 9") << 9 << "9" << "8.2" << peakMessage << promptWide << 31 << 8397;
        QTest::newRow("peak 8.25") << 9 << "8.25" << "" << "" << "" << 31 << 8448;
        QTest::newRow("peak 8.3 passes") << 9 << "8.3" << "" << "" << "" << 31 << 8499;
        QTest::newRow("peak 0") << 9 << "0" << "0" << peakMessage << promptWide << 31 << 0;
        QTest::newRow("peak empty") << 9 << "" << "0" << peakMessage << promptWide << 31 << 0;
        // Three decimals typed reach the drive as the word they name.
        QTest::newRow("peak 1.005") << 9 << "1.005" << "" << "" << "" << 31 << 1029;
        QTest::newRow("peak 1.006") << 9 << "1.006" << "" << "" << "" << 31 << 1030;
        // Passes with no replacement and writes the word of 1.2: 1.2 × 1024 = 1228.8 gives 1229.
        QTest::newRow("peak 1.2.3") << 9 << "1.2.3" << "" << "" << "" << 31 << 1229;
        QTest::newRow("micro 600") << 8 << "600" << "512" << microMessage << promptAscii << 32 << 512;
        // Microsteps round half to even, so 2.5 writes 2; 0.5 is replaced by 1.
        QTest::newRow("micro 2.5 to even") << 8 << "2.5" << "" << "" << "" << 32 << 2;
        QTest::newRow("micro 0.5") << 8 << "0.5" << "1" << microMessage << promptAscii << 32 << 1;
        QTest::newRow("damp 0") << 5 << "0" << "0" << dampMessage << promptWide << 153 << 0;
        QTest::newRow("damp 6001") << 5 << "6001" << "6000" << dampMessage << promptWide << 153 << 6000;
        // An empty idle-current box passes and writes 0.
        QTest::newRow("idle current empty") << 0 << "" << "" << "" << "" << 78 << 0;
        QTest::newRow("idle current 101") << 0 << "101" << "100" << idleCurrentMessage << promptAscii << 78 << 100;
        QTest::newRow("idle time 5000") << 1 << "5000" << "" << "" << "" << 79 << 5000;
        QTest::newRow("idle time 0") << 1 << "0" << "1" << idleTimeMessage << promptAscii << 79 << 1;
        QTest::newRow("idle time 10001") << 1 << "10001" << "10000" << idleTimeMessage << promptAscii << 79 << 10000;
        // A pasted negative is replaced by the box's lowest value, 1.
        QTest::newRow("pasted minus sign") << 1 << "-5" << "1" << idleTimeMessage << promptAscii << 79 << 1;
    }

    void numberBoxes()
    {
        QFETCH(int, box);
        QFETCH(QString, typed);
        QFETCH(QString, replacement);
        QFETCH(QString, message);
        QFETCH(QString, title);
        QFETCH(int, reg);
        QFETCH(int, written);

        const NumberBoxRule *rule = NumberBoxRules::forIndex(box);
        QVERIFY(rule);
        QCOMPARE(rule->reg, reg);
        const NumberBoxChange change = NumberBoxRules::change(*rule, typed);
        // value_or turns "no replacement" into an empty string, matching the rows that pass.
        QCOMPARE(change.replacement.value_or(QString()), replacement);
        if (change.replacement) {
            QCOMPARE(rule->message, message);
            QCOMPARE(rule->title, title);
        }
        // The written value must convert to a register word, and to the expected one.
        QCOMPARE(toRegisterWord(change.written), std::optional<quint16>(quint16(written)));
    }

    void readBackTexts()
    {
        const NumberBoxRule &peak = *NumberBoxRules::forIndex(9);
        // Read back, the peak word is shown divided by 1024 to two decimals: 65535 shows 64.00.
        QCOMPARE(NumberBoxRules::shown(peak, 8397), QStringLiteral("8.20"));
        QCOMPARE(NumberBoxRules::shown(peak, 0), QStringLiteral("0.00"));
        QCOMPARE(NumberBoxRules::shown(peak, 65535), QStringLiteral("64.00"));
        QCOMPARE(NumberBoxRules::shown(*NumberBoxRules::forIndex(5), 2000), QStringLiteral("2000"));
        QCOMPARE(NumberBoxRules::shown(*NumberBoxRules::forIndex(1), 40000), QStringLiteral("40000"));
        // Only the microstep is not read back.
        for (const NumberBoxRule &rule : NumberBoxRules::all())
            QCOMPARE(rule.readBack, rule.index != 8);
        // Index 2 has no rule.
        QVERIFY(!NumberBoxRules::forIndex(2));
    }

    void inputFlagBits()
    {
        using namespace InputFlags;
        // with() changes one bit and keeps the rest: clearing directionHighBit takes 0x0106 to
        // 0x0102 and 0xFFFF to 0xFFFB.
        QCOMPARE(with(0x0106, directionHighBit, false), quint16(0x0102));
        QCOMPARE(with(0x0102, directionHighBit, true), quint16(0x0106));
        QCOMPARE(with(0x0106, fallingEdgeBit, false), quint16(0x0104));
        QCOMPARE(with(0xFFFF, directionHighBit, false), quint16(0xFFFB));
        QVERIFY(isSet(7, fallingEdgeBit) && isSet(7, directionHighBit));
        QVERIFY(!isSet(0, fallingEdgeBit) && !isSet(0, directionHighBit));
        QVERIFY(!switchOn(2));
        QVERIFY(switchOn(3));
    }

    void pulserValues()
    {
        // Checkboxes become 1 or 0, and the distance text is multiplied by 100: 10 gives 1000.
        const PulserValues design = PulserValues::take(true, true, "5", "10", "50");
        QCOMPARE(design.bidirectional, 1.0f);
        QCOMPARE(design.positive, 1.0f);
        QCOMPARE(design.repeats, 5.0f);
        QCOMPARE(design.distance, 1000.0f);
        QCOMPARE(design.interval, 50.0f);

        const PulserValues other = PulserValues::take(false, false, "70000", "2.5", "");
        QCOMPARE(other.bidirectional, 0.0f);
        QCOMPARE(other.positive, 0.0f);
        // Repeats above 65535 are clamped, and an empty interval gives 0.
        QCOMPARE(other.repeats, 65535.0f); // no register holds more
        QCOMPARE(other.distance, 250.0f);
        QCOMPARE(other.interval, 0.0f);
        QCOMPARE(PulserValues::take(true, true, "1e9", "655", "99999.9").interval, 65535.0f);
        // 655 × 100 = 65500, which still fits under 65535.
        QCOMPARE(PulserValues::take(true, true, "1", "655", "1").distance, 65500.0f);
    }

    void distanceRule_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("replacement");
        // Above 655 is replaced by 655 and a negative by 0; empty and 655 pass.
        QTest::newRow("700") << "700" << "655";
        QTest::newRow("655.01") << "655.01" << "655";
        QTest::newRow("655") << "655" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("pasted -1") << "-1" << "0";
    }

    void distanceRule()
    {
        QFETCH(QString, typed);
        QFETCH(QString, replacement);
        QCOMPARE(PulserValues::distanceReplacement(typed).value_or(QString()), replacement);
    }

    void sliderValues()
    {
        // Rounds half to even, then clamps to the slider range: 2.5 gives 2, 3.5 gives 4, 20000
        // gives 13000.
        QCOMPARE(sliderValueFor(2.5, 0, 1608), 2);
        QCOMPARE(sliderValueFor(3.5, 0, 1608), 4);
        QCOMPARE(sliderValueFor(1500.6, 0, 13000), 1501);
        QCOMPARE(sliderValueFor(20000, 0, 13000), 13000);
        QCOMPARE(sliderValueFor(-3, 0, 256), 0);
        QCOMPARE(sliderValueFor(65535, 0, 256), 256);
    }
};

QTEST_GUILESS_MAIN(SysConfigRulesTest)
#include "test_sysconfig_rules.moc"
