/*
 * Checks how the tuning plot numbers its axes and picks its views. PlotAxisTicks::along picks a
 * tick step for a value range drawn over a pixel length, so that neighbouring ticks lie at least a
 * given spacing apart, and formats the labels to that step's decimals. PlotTimeAxis adds the time
 * in milliseconds to a sample number when the sample period is known. PlotFit::viewOf derives a
 * zoom view from captured curves and the test current, and PlotView keeps such views on a
 * fixed-size stack that a left click steps back through.
 */
#include "tuning/PlotAxisTicks.h"
#include "tuning/PlotFit.h"

#include <QTest>

#include <cmath>

namespace {
// Gathers the tick labels in axis order, so each row compares the whole axis at once.
QStringList textsOf(const PlotAxisTicks &axis)
{
    QStringList texts;
    for (const auto &tick : axis.ticks)
        texts << tick.text;
    return texts;
}

// A first-order rise to `level` with time constant tau samples and a small
// overshoot that dies away, 200 samples.
QVector<float> response(float level, double tau, double overshoot = 0.0)
{
    // With overshoot 0 this is a plain exponential; at tau 4, sample 4 is about 0.632 x level.
    QVector<float> samples(200);
    for (int t = 0; t < samples.size(); ++t)
        samples[t] = float(level * (1 - std::exp(-t / tau) + overshoot * std::sin(t / tau) * std::exp(-t / (2 * tau))));
    return samples;
}
} // namespace

// The plot's numbered axes and the view Fit zooms to.
class PlotAxesTest : public QObject {
    Q_OBJECT
private slots:
    // The current axis at the full view (+-3 x the test current over the
    // plot's 206 pixels) and at zooms, the time axis over its 437 pixels.
    void tickTexts_data()
    {
        // From and to give the value range, lengthPx the axis length, spacingPx the smallest
        // allowed gap between ticks, and texts the expected labels.
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<double>("lengthPx");
        QTest::addColumn<double>("spacingPx");
        QTest::addColumn<QStringList>("texts");
        // Negative labels use U+2212, not the ASCII hyphen, so the expected texts must too.
        const QString minus = QStringLiteral("\u2212");
        // 6 A over 206 px: a 1 A step spans about 34 px, while 0.5 A would span about 17 px, below
        // 18.
        QTest::newRow("1 A, full view") << -3.0 << 3.0 << 206.0 << 18.0
                                        << QStringList {minus + "3", minus + "2", minus + "1", "0", "1", "2", "3"};
        // A 2 A step spans about 27 px, and 1 A would span 13.7 px. The ends at +-7.5 are no
        // multiple of 2, so the outer ticks are +-6.
        QTest::newRow("2.5 A, full view") << -7.5 << 7.5 << 206.0 << 18.0
                                          << QStringList {minus + "6", minus + "4", minus + "2", "0", "2", "4", "6"};
        QTest::newRow("5 A, full view") << -15.0 << 15.0 << 206.0 << 18.0
                                        << QStringList {minus + "15", minus + "10", minus + "5", "0", "5", "10", "15"};
        // A 0.05 A step spans about 26 px; two decimals follow the step, so zero reads "0.00".
        QTest::newRow("0 A, full view of 0.2 A") << -0.2 << 0.2 << 206.0 << 18.0
                                                 << QStringList {minus + "0.20", minus + "0.15", minus + "0.10", minus + "0.05", "0.00",
                                                                 "0.05", "0.10", "0.15", "0.20"};
        // A 0.1 step spans about 29 px, and both ends fall on a multiple of it, so both are
        // labelled.
        QTest::newRow("zoom 0.5 A to 1.2 A") << 0.5 << 1.2 << 206.0 << 18.0
                                             << QStringList {"0.5", "0.6", "0.7", "0.8", "0.9", "1.0", "1.1", "1.2"};
        QTest::newRow("zoom into the band at 1 A") << 0.97 << 1.03 << 206.0 << 18.0
                                                   << QStringList {"0.97", "0.98", "0.99", "1.00", "1.01", "1.02", "1.03"};
        // 199 samples over 437 px: a step of 50 spans about 110 px, and 20 would span only 44,
        // below 80. 200 lies past the end, so the last tick is 150.
        QTest::newRow("samples, wide labels") << 0.0 << 199.0 << 437.0 << 80.0 << QStringList {"0", "50", "100", "150"};
        QTest::newRow("samples, narrow labels") << 0.0 << 199.0 << 437.0 << 40.0
                                                << QStringList {"0", "20", "40", "60", "80", "100", "120", "140", "160", "180"};
        // A step of 5 spans about 73 px; 2 would span 29, below 40.
        QTest::newRow("samples 10 to 40") << 10.0 << 40.0 << 437.0 << 40.0
                                          << QStringList {"10", "15", "20", "25", "30", "35", "40"};
        // A step of 1 spans about 109 px; 0.5 would span 55, below 60.
        QTest::newRow("samples 10 to 14") << 10.0 << 14.0 << 437.0 << 60.0 << QStringList {"10", "11", "12", "13", "14"};
        // At 40 px the 0.5 step fits, and then every label, the whole numbers too, gets one
        // decimal.
        QTest::newRow("samples 10 to 14, narrow") << 10.0 << 14.0 << 437.0 << 40.0
                                                  << QStringList {"10.0", "10.5", "11.0", "11.5", "12.0", "12.5", "13.0", "13.5", "14.0"};
    }
    void tickTexts()
    {
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(double, lengthPx);
        QFETCH(double, spacingPx);
        QFETCH(QStringList, texts);
        const PlotAxisTicks axis = PlotAxisTicks::along(from, to, lengthPx, spacingPx);
        QCOMPARE(textsOf(axis), texts);
        // Ticks at least the spacing apart.
        QVERIFY(axis.step * lengthPx / std::abs(to - from) >= spacingPx - 1e-9);
    }

    void nothingForAnUnusableRange()
    {
        // A range of zero width, a NaN end and an axis zero pixels long all give no ticks.
        QVERIFY(PlotAxisTicks::along(1, 1, 206, 18).ticks.isEmpty());
        QVERIFY(PlotAxisTicks::along(0, NAN, 206, 18).ticks.isEmpty());
        QVERIFY(PlotAxisTicks::along(0, 1, 0, 18).ticks.isEmpty());
    }

    // Where the sample period is known, the time under each tick in milliseconds.
    void timeTexts()
    {
        // Tick 50 x 0.025 ms gives 1.25 ms.
        const double period = 0.025; // milliseconds, the simulated drive's
        // Without a period the label is the sample number alone.
        QCOMPARE(PlotTimeAxis::tickText(50, 0, std::nullopt, 0), QStringLiteral("50"));
        QCOMPARE(PlotTimeAxis::tickText(50, 0, period, PlotTimeAxis::msDecimals(50, period)),
                 QStringLiteral("50 \u00B7 1.25 ms"));
        QCOMPARE(PlotTimeAxis::tickText(100, 0, period, PlotTimeAxis::msDecimals(50, period)),
                 QStringLiteral("100 \u00B7 2.50 ms"));
        // Zero shows as "0 ms" even though the decimals asked for are 2.
        QCOMPARE(PlotTimeAxis::tickText(0, 0, period, PlotTimeAxis::msDecimals(50, period)), QStringLiteral("0 \u00B7 0 ms"));
        // A 2-sample step is 0.05 ms, so two decimals apply: 12 x 0.025 = 0.30.
        QCOMPARE(PlotTimeAxis::tickText(12, 0, period, PlotTimeAxis::msDecimals(2, period)),
                 QStringLiteral("12 \u00B7 0.30 ms"));
        // A 20-sample step at 1/30 ms is about 0.667 ms, so three decimals apply, and 40 samples
        // read 1.333 ms.
        QCOMPARE(PlotTimeAxis::tickText(40, 0, 1.0 / 30, PlotTimeAxis::msDecimals(20, 1.0 / 30)),
                 QStringLiteral("40 \u00B7 1.333 ms"));
        QCOMPARE(PlotTimeAxis::title(), QStringLiteral("sample"));
    }

    // Fit shows the responses from the step to twice the slowest settling,
    // between their lowest and highest current (zero and the test current
    // included) with a tenth of the extent to spare at the top, the bottom
    // and the right.
    void fitShowsTheResponseWithAMargin_data()
    {
        QTest::addColumn<QList<QVector<float>>>("curves");
        QTest::addColumn<float>("testCurrent");
        QTest::newRow("fast, 1 A") << QList<QVector<float>> {response(1.0f, 4)} << 1.0f;
        QTest::newRow("overshoot, 2 A") << QList<QVector<float>> {response(2.0f, 3, 0.3)} << 2.0f;
        QTest::newRow("fast and slow") << QList<QVector<float>> {response(1.0f, 3), response(1.0f, 15)} << 1.0f;
        QTest::newRow("too slow to settle") << QList<QVector<float>> {response(1.0f, 80)} << 1.0f;
    }
    void fitShowsTheResponseWithAMargin()
    {
        QFETCH(QList<QVector<float>>, curves);
        QFETCH(float, testCurrent);
        const std::optional<PlotView::View> view = PlotFit::viewOf(curves, testCurrent);
        QVERIFY(view);
        float low = 0;
        float high = testCurrent;
        int settled = 0;
        for (const QVector<float> &curve : curves) {
            // Only samples up to the view's right edge count toward the extent.
            for (int t = 0; t <= view->right() && t < curve.size(); ++t) {
                low = std::min(low, curve[t]);
                high = std::max(high, curve[t]);
            }
            // The last sample outside 2 % of the test current.
            int last = 0;
            // At tau 4, exp(-t/4) drops below 0.02 past t = 15.6, so last is 15 and settled is 16.
            for (int t = 0; t < curve.size(); ++t) {
                if (std::abs(curve[t] - testCurrent) > 0.02f * testCurrent)
                    last = t;
            }
            settled = std::max(settled, last + 1);
        }
        const float extent = high - low;
        QCOMPARE(view->viewLeft, qint16(0));
        QVERIFY2(view->right() >= std::min(settled, 199), qPrintable(QString::number(view->right())));
        // Settled 16 allows a right edge of up to 16 x 2 x 1.1 + 2 = 72.4. At tau 80 the curve
        // never settles within the window, so both bounds cap at sample 199.
        QVERIFY2(view->right() <= std::min(199.0, std::max(settled, 10) * 2 * 1.1 + 2), qPrintable(QString::number(view->right())));
        QVERIFY2(view->viewTop >= high && view->viewTop <= high + 0.1f * extent + 1e-4f, qPrintable(QString::number(view->viewTop)));
        QVERIFY2(view->bottom() <= low && view->bottom() >= low - 0.1f * extent - 1e-4f, qPrintable(QString::number(view->bottom())));
    }

    void nothingToFit()
    {
        QVERIFY(!PlotFit::viewOf({}, 1.0f));
        // A flat zero curve at a zero test current gives no extent to fit.
        QVERIFY(!PlotFit::viewOf({QVector<float>(200, 0.0f)}, 0.0f));
    }

    // Fit goes onto the view stack like a zoom: a left click steps back to the full view.
    void fitIsOneMoreViewOfTheStack()
    {
        PlotView views;
        views.setFullView(3.0f, 200);
        QVERIFY(views.push(*PlotFit::viewOf({response(1.0f, 4)}, 1.0f)));
        QCOMPARE(views.viewLevel(), 1);
        // A left press and release at one point steps back one level, here to the full view at
        // level 0.
        views.press(PlotView::Button::Left, 20, 0.5f);
        views.release(PlotView::Button::Left, 20, 0.5f);
        QCOMPARE(views.viewLevel(), 0);
        // Fills the remaining stackSize - 1 levels.
        for (int i = 1; i < PlotView::stackSize; ++i)
            QVERIFY(views.push(views.view(0)));
        QVERIFY(!views.push(views.view(0))); // full: nothing changes
        QCOMPARE(views.viewLevel(), PlotView::stackSize - 1);
    }
};

QTEST_MAIN(PlotAxesTest)
#include "test_plot_axes.moc"
