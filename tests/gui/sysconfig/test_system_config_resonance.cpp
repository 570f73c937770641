/*
 * Exercises the three anti-resonance areas, where each slider (Slider1 to Slider3) and its box
 * (Text2 to Text4) mirror each other. A change writes the slider's register straight away, with no
 * read-back. A number typed in a box is rounded half to even and clamped to the slider's range
 * before it is written, and a number equal to the slider's value writes nothing. A write makes up
 * to five attempts, waits once after its request, and queues behind earlier writes in the order of
 * the actions. A dragged slider writes only when released.
 */
#include "SystemConfigRig.h"

#include <QTest>

namespace {
const QString comError = QStringLiteral("Please check connection and restart\uFF01 | Com Error\uFF01");
} // namespace

// The anti-resonance areas: sliders and boxes that mirror each other and
// write their register at once.
class SystemConfigResonanceTest : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs a slider with the box that mirrors it and the register it writes; every value
    // lies inside the slider's range.
    void sliderWritesItsRegister_data()
    {
        QTest::addColumn<QString>("slider");
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("reg");
        QTest::newRow("Slider1(0)") << "Slider1(0)" << "Text2(3)" << 4200 << 64;
        QTest::newRow("Slider1(1)") << "Slider1(1)" << "Text2(2)" << 1608 << 65;
        QTest::newRow("Slider2(0)") << "Slider2(0)" << "Text3(3)" << 350 << 68;
        QTest::newRow("Slider2(1)") << "Slider2(1)" << "Text3(2)" << 7 << 69;
        QTest::newRow("Slider3(0)") << "Slider3(0)" << "Text4(3)" << 256 << 72;
        QTest::newRow("Slider3(1)") << "Slider3(1)" << "Text4(2)" << 1 << 73;
    }

    void sliderWritesItsRegister()
    {
        QFETCH(QString, slider);
        QFETCH(QString, box);
        QFETCH(int, value);
        QFETCH(int, reg);
        SystemConfigRig rig;
        QVERIFY(rig.openLoaded());
        rig.slider(slider)->setValue(value);
        // The box follows the slider at once, before the write is answered.
        QCOMPARE(rig.text(box), QString::number(value));
        QVERIFY(rig.settle());
        QCOMPARE(rig.writes(), (QList<QPair<int, int>> {{reg, value}}));
        QCOMPARE(rig.model().ram(reg), quint16(value));
        // A slider write is not followed by a read of its register, unlike most settings boxes.
        QVERIFY(rig.readRegisters().isEmpty());
        QVERIFY(rig.messages.shown.isEmpty());
    }

    void typedNumbers_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("slider");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("reg");
        // 1500.6 rounds to 1501, and .5 goes to the even neighbour: 2.5 to 2, 3.5 to 4. 20000 is
        // cut to Slider1(0)'s limit of 13000, and 300 to Slider3(1)'s 256.
        QTest::newRow("1500.6") << "Text2(3)" << "Slider1(0)" << "1500.6" << 1501 << 64;
        QTest::newRow("2.5 to even") << "Text3(2)" << "Slider2(1)" << "2.5" << 2 << 69;
        QTest::newRow("3.5 to even") << "Text3(2)" << "Slider2(1)" << "3.5" << 4 << 69;
        QTest::newRow("beyond the range") << "Text2(3)" << "Slider1(0)" << "20000" << 13000 << 64;
        QTest::newRow("area 3 beyond") << "Text4(2)" << "Slider3(1)" << "300" << 256 << 73;
    }

    void typedNumbers()
    {
        QFETCH(QString, box);
        QFETCH(QString, slider);
        QFETCH(QString, typed);
        QFETCH(int, value);
        QFETCH(int, reg);
        SystemConfigRig rig;
        QVERIFY(rig.openLoaded());
        rig.type(box, typed);
        QCOMPARE(rig.slider(slider)->value(), value);
        QCOMPARE(rig.text(box), QString::number(value));
        QVERIFY(rig.settle());
        QCOMPARE(rig.writes(), (QList<QPair<int, int>> {{reg, value}}));
        QCOMPARE(rig.model().ram(reg), quint16(value));

        // The slider's own value again writes nothing; the box keeps the text.
        rig.type(box, QString::number(value) + QStringLiteral(".0"));
        // For the first row the box now holds "1501.0"; neither its Enter nor leaving the box adds
        // a write.
        rig.leave(box);
        QVERIFY(rig.settle());
        QCOMPARE(rig.writes().size(), 1);
        QCOMPARE(rig.text(box), QString::number(value) + QStringLiteral(".0"));
    }

    void noDriveFiveAttemptsOneMessage()
    {
        SystemConfigRig rig;
        QVERIFY(rig.openLoaded());
        rig.dropAll();
        rig.slider("Slider1(0)")->setValue(100);
        QVERIFY(rig.settle());
        // Five attempts at the same write, then one message; the disabled window can still be
        // closed.
        QCOMPARE(rig.writes(), (QList<QPair<int, int>>(5, {64, 100})));
        QCOMPARE(rig.shownMessages(), QStringList {comError});
        QVERIFY(!rig.window->isEnabled());
        QVERIFY(rig.window->close());
    }

    // Five attempts, each w after its request and none after the success.
    void sliderWriteWaits()
    {
        SystemConfigRig rig;
        QVERIFY(rig.openLoaded());
        rig.slider("Slider1(1)")->setValue(10);
        rig.slider("Slider2(1)")->setValue(10);
        QVERIFY(rig.settle());
        const QList<qint64> &times = rig.port.writeTimes;
        // The last two 8-byte frames are the two slider writes. The gap from the end of one to the
        // start of the next holds one wait of 7 and a tick, with up to two ticks of slack, where a
        // settings number box waits twice.
        const qsizetype first = times.size() - 16;
        const qint64 gap = times[first + 8] - times[first + 7];
        QVERIFY2(gap >= 1 + 7 && gap <= 1 + 7 + 1 + 1, qPrintable(QString::number(gap)));
    }

    // A drag writes once, on release; keyboard steps while a write waits end
    // with the last value in the drive and no stale write after it.
    void settledValuesOnly()
    {
        SystemConfigRig rig;
        QVERIFY(rig.openLoaded());
        QSlider *slider = rig.slider("Slider1(0)");
        // While the slider is held down, every position reaches the box but nothing is written;
        // release sends only the last position, 3000.
        slider->setSliderDown(true);
        for (int position = 10; position <= 3000; position += 10)
            slider->setSliderPosition(position);
        QCOMPARE(rig.text("Text2(3)"), QStringLiteral("3000"));
        QVERIFY(rig.writes().isEmpty());
        slider->setSliderDown(false);
        QVERIFY(rig.settle());
        QCOMPARE(rig.writes(), (QList<QPair<int, int>> {{64, 3000}}));

        rig.port.requests.clear();
        // Forty page steps one tick apart come faster than a write is answered. Steps made while a
        // write waits are merged, so two to four writes go out and the last carries the final
        // value.
        for (int step = 0; step < 40; ++step) {
            slider->triggerAction(QAbstractSlider::SliderPageStepAdd);
            rig.clock.advance(1);
        }
        const int last = slider->value();
        QCOMPARE(last, 3000 + 40 * slider->pageStep());
        QVERIFY(rig.settle());
        const auto writes = rig.writes();
        QVERIFY(writes.size() >= 2 && writes.size() <= 4);
        QCOMPARE(writes.last(), qMakePair(64, last));
        QCOMPARE(rig.model().ram(64), quint16(last));
        QCOMPARE(rig.text("Text2(3)"), QString::number(last));
    }

    // Sliders of different registers queue on the line in order.
    void twoSlidersQueue()
    {
        SystemConfigRig rig;
        QVERIFY(rig.openLoaded());
        rig.slider("Slider1(0)")->setValue(500);
        rig.slider("Slider3(0)")->setValue(200);
        rig.type("Text2(2)", "99");
        QVERIFY(rig.settle());
        // The typed box joins the same queue, after the two slider writes.
        QCOMPARE(rig.writes(), (QList<QPair<int, int>> {{64, 500}, {72, 200}, {65, 99}}));
        QVERIFY(rig.messages.shown.isEmpty());
    }
};

QTEST_MAIN(SystemConfigResonanceTest)
#include "test_system_config_resonance.moc"
