#include "CurrentLoopWindowRig.h"

#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QSet>
#include <QTest>
#include <QWheelEvent>

#include "tuning/gui/StepPlotAxes.h"
#include "tuning/gui/StepPlotColours.h"

using Rig = CurrentLoopWindowRig;

namespace {
void sendMouse(QWidget *widget, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// A left drag on the plot from one widget position to another.
void leftDrag(QWidget *plot, QPointF from, QPointF to)
{
    sendMouse(plot, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    sendMouse(plot, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    sendMouse(plot, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

QImage rendered(QWidget *widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Rows of column x that hold exactly this colour.
QList<int> rowsOf(const QImage &image, int x, QColor color)
{
    QList<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        if (image.pixelColor(x, y) == color)
            rows << y;
    }
    return rows;
}
} // namespace

// Picture1: the background grid, the captured curve and its lines, and the
// zoom with the mouse.
class StepPlotTest : public QObject {
    Q_OBJECT
private slots:
    void backgroundBeforeAnyCapture()
    {
        Rig rig;
        const QImage image = rendered(rig.plot());
        QCOMPARE(image.size(), QSize(437, 206));
        const struct {
            int x, y;
            QColor color;
        } pixels[] = {
            {200, 30, QColor(236, 233, 216)}, {109, 30, QColor(128, 128, 128)}, {218, 30, QColor(128, 128, 128)},
            {327, 180, QColor(128, 128, 128)}, {60, 51, QColor(107, 145, 148)}, {60, 103, QColor(107, 145, 148)},
            {60, 154, QColor(107, 145, 148)}, {0, 100, Qt::black}, {100, 0, Qt::black}, {1, 100, QColor(128, 128, 128)},
            {100, 1, QColor(128, 128, 128)}, {435, 100, QColor(128, 128, 128)}, {100, 204, QColor(128, 128, 128)},
            {436, 100, Qt::black}, {100, 205, Qt::black}, {108, 30, QColor(236, 233, 216)},
        };
        for (const auto &p : pixels)
            QVERIFY2(image.pixelColor(p.x, p.y) == p.color, qPrintable(QStringLiteral("%1,%2").arg(p.x).arg(p.y)));
    }

    void curveAndLinesAfterATick()
    {
        Rig rig;
        rig.setText(2, QStringLiteral("1"));
        QVERIFY(rig.startAndSettle());
        rig.plot()->tick();
        QImage image = rendered(rig.plot());

        // Full view: +3 A at the top, -3 A at the bottom, samples 0 to 199.
        // Where the current rises through half the step, the curve's column
        // holds its colour between the rows of the samples around it.
        const QVector<float> &response = rig.plot()->stepResponse();
        int t = 1;
        while (response[t] < 0.5f)
            ++t;
        const auto rowOf = [](float amperes) { return (3.0 - amperes) / 6.0 * 206; };
        const QList<int> curveRows = rowsOf(image, qRound(t * 437 / 199.0), QColor(28, 249, 105));
        QVERIFY(!curveRows.isEmpty());
        for (int row : curveRows)
            QVERIFY2(row >= rowOf(response[t + 1]) - 2 && row <= rowOf(response[t - 1]) + 2, qPrintable(QString::number(row)));
        // The zero line at mid-height, over the grid line there.
        const QList<int> zeroRows = rowsOf(image, 300, QColor(39, 20, 100));
        QVERIFY(!zeroRows.isEmpty() && zeroRows.first() >= 102 && zeroRows.last() <= 104);
        // Nothing drawn at the top: the curve stays near 1 A.
        QCOMPARE(image.pixelColor(300, 10), QColor(236, 233, 216));

        // Enter in "I-test:" moves the reference line at the next tick, no capture needed.
        rig.setText(2, QStringLiteral("2"));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(rig.box(2), &enter);
        const QList<int> before = rowsOf(rendered(rig.plot()), 300, QColor(243, 81, 33));
        QVERIFY(!before.isEmpty() && qAbs(before.first() - 206 / 3.0) <= 1.5);
        rig.plot()->tick();
        image = rendered(rig.plot());
        const QList<int> referenceRows = rowsOf(image, 300, QColor(243, 81, 33));
        QVERIFY(!referenceRows.isEmpty());
        for (int row : referenceRows)
            QVERIFY2(qAbs(row - 206 / 6.0) <= 1, qPrintable(QString::number(row)));
    }

    // Faint grey, apart from the live capture's green and the runs' colours.
    void previousCaptureShowsFaintlyBehindTheNewOne()
    {
        Rig rig;
        rig.setText(0, QStringLiteral("200")); // a slow rise first
        rig.setText(2, QStringLiteral("1"));
        QVERIFY(rig.startAndSettle());
        const QVector<float> slow = rig.plot()->stepResponse();
        rig.setText(0, QStringLiteral("3000"));
        QVERIFY(rig.startAndSettle());
        const QVector<float> fast = rig.plot()->stepResponse();
        rig.plot()->tick();
        const QImage image = rendered(rig.plot());

        int t = 1;
        while (slow[t] < 0.4f)
            ++t;
        QVERIFY(fast[t] > 0.8f);
        const int x = qRound(t * 437 / 199.0);
        const double slowRow = (3.0 - slow[t]) / 6.0 * 206;
        // The old curve, grey 90 at alpha 120 blended into the background.
        bool faint = false;
        for (int y = qFloor(slowRow) - 3; y <= qCeil(slowRow) + 3; ++y) {
            const QColor c = image.pixelColor(x, y);
            faint = faint || (qAbs(c.red() - 167) <= 4 && qAbs(c.green() - 166) <= 4 && qAbs(c.blue() - 157) <= 4);
        }
        QVERIFY(faint);
    }

    void dragZoomsClickStepsOutRightClickReturns()
    {
        Rig rig;
        rig.setText(2, QStringLiteral("1"));
        QVERIFY(rig.startAndSettle());
        StepPlot *plot = rig.plot();
        // Samples 10 to 40, 0.5 A to 1.2 A in the full view.
        const QPointF from = plot->toWidget({10, 1.2});
        const QPointF to = plot->toWidget({40, 0.5});
        leftDrag(plot, from, to);
        QCOMPARE(plot->views().viewLevel(), 1);
        const auto &zoom = plot->views().current();
        QCOMPARE(zoom.viewLeft, qint16(10));
        QCOMPARE(zoom.viewWidth, qint16(30));
        QVERIFY(qAbs(zoom.viewTop - 1.2f) < 0.02f);
        QVERIFY(qAbs(zoom.viewHeight + 0.7f) < 0.03f);

        // The coordinate system follows at the tick: the same pixel is now another sample.
        rig.plot()->tick();
        QVERIFY(qAbs(plot->toUser({0, 0}).x() - 10) < 1e-6);
        QImage image = rendered(plot);
        const int x = qRound((25 - 10) * 437 / 30.0);
        QVERIFY(!rowsOf(image, x, QColor(28, 249, 105)).isEmpty());

        // The readout under the plot follows the pointer in the view's coordinates.
        sendMouse(plot, QEvent::MouseMove, plot->toWidget({31, 0.75}), Qt::NoButton, Qt::NoButton);
        QCOMPARE(rig.window->findChild<QLabel *>(QStringLiteral("pointerReadout"))->text(),
                 QStringLiteral("Sample 31   Current 0.750 A"));

        sendMouse(plot, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
        sendMouse(plot, QEvent::MouseButtonRelease, {100, 100}, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(plot->views().viewLevel(), 0);
        leftDrag(plot, {10, 10}, {200, 150});
        leftDrag(plot, {10, 10}, {200, 150});
        QCOMPARE(plot->views().viewLevel(), 2);
        sendMouse(plot, QEvent::MouseButtonPress, {100, 100}, Qt::RightButton, Qt::RightButton);
        QCOMPARE(plot->views().viewLevel(), 0);
    }

    void mouseIsIgnoredWhileStartRuns()
    {
        Rig rig;
        rig.setText(2, QStringLiteral("1"));
        QVERIFY(rig.startAndSettle());
        StepPlot *plot = rig.plot();
        leftDrag(plot, {10, 10}, {200, 150});
        QCOMPARE(plot->views().viewLevel(), 1);

        rig.button("Command1")->click();
        rig.clock.advance(100);
        QVERIFY(!rig.link.state().linkIdle);
        leftDrag(plot, {10, 10}, {200, 150});
        sendMouse(plot, QEvent::MouseButtonPress, {100, 100}, Qt::RightButton, Qt::RightButton);
        QCOMPARE(plot->views().viewLevel(), 1);
        // A cursor line does not move either.
        plot->setCursors(20, 100);
        plot->tick();
        const QPointF cursorA(plot->toWidget({20, 0}).x(), 100);
        leftDrag(plot, cursorA, cursorA + QPointF(60, 0));
        QCOMPARE(plot->cursorA(), std::optional<double>(20));
        QCOMPARE(plot->views().viewLevel(), 1);
        QVERIFY(rig.settle());
        QCOMPARE(plot->views().viewLevel(), 0); // the new capture's full view
    }

    // Numbers around the plot: current to its left, samples (and
    // milliseconds) under it, for several test currents and views, in the
    // documented font's stand-in and in Debian's default font; each text
    // whole, apart from its neighbours and off the picture.
    void axesNumberTheView_data()
    {
        QTest::addColumn<QString>("testCurrent");
        QTest::addColumn<bool>("zoomed");
        QTest::addColumn<bool>("periodKnown");
        QTest::addColumn<QString>("family");
        QTest::addColumn<QStringList>("currentTexts");
        QTest::addColumn<QStringList>("timeTexts");
        const QString m = QStringLiteral("\u2212");
        const QStringList samples20 {"0", "20", "40", "60", "80", "100", "120", "140", "160", "180"};
        const QStringList withMs {QStringLiteral("0 \u00B7 0 ms"), QStringLiteral("50 \u00B7 1.25 ms"),
                                  QStringLiteral("100 \u00B7 2.50 ms"), QStringLiteral("150 \u00B7 3.75 ms")};
        const QStringList zoomSamples {"10", "12", "14", "16", "18", "20", "22", "24", "26", "28", "30", "32", "34", "36", "38", "40"};
        for (const QString &family : {QStringLiteral("Carlito"), QStringLiteral("DejaVu Sans")}) {
            QTest::addRow("1 A, full view, %s", qPrintable(family))
                << "1" << false << false << family << QStringList {m + "3", m + "2", m + "1", "0", "1", "2", "3"} << samples20;
            QTest::addRow("2.5 A, full view, %s", qPrintable(family))
                << "2.5" << false << false << family << QStringList {m + "6", m + "4", m + "2", "0", "2", "4", "6"} << samples20;
            QTest::addRow("5 A, full view, milliseconds, %s", qPrintable(family))
                << "5" << false << true << family << QStringList {m + "15", m + "10", m + "5", "0", "5", "10", "15"} << withMs;
            QTest::addRow("1 A, zoomed, %s", qPrintable(family))
                << "1" << true << false << family << QStringList {"0.5", "0.6", "0.7", "0.8", "0.9", "1.0", "1.1", "1.2"}
                << zoomSamples;
        }
    }
    void axesNumberTheView()
    {
        QFETCH(QString, testCurrent);
        QFETCH(bool, zoomed);
        QFETCH(bool, periodKnown);
        QFETCH(QString, family);
        QFETCH(QStringList, currentTexts);
        QFETCH(QStringList, timeTexts);
        Rig rig;
        auto *axes = rig.window->findChild<StepPlotAxes *>(QStringLiteral("plotAxes"));
        QVERIFY(axes);
        QFont font(family);
        font.setPointSizeF(8);
        axes->setFont(font);
        if (periodKnown)
            rig.plot()->setSamplePeriodMs(0.025);
        rig.setText(2, testCurrent);
        QVERIFY(rig.startAndSettle());
        rig.plot()->tick();
        if (zoomed) {
            leftDrag(rig.plot(), rig.plot()->toWidget({10, 1.2}), rig.plot()->toWidget({40, 0.5}));
            rig.plot()->tick();
        }
        const QList<StepPlotAxes::Label> labels = axes->layoutLabels();
        QStringList current;
        QStringList time;
        for (const auto &label : labels) {
            if (label.axis == StepPlotAxes::Axis::Current)
                current << label.text;
            else if (label.axis == StepPlotAxes::Axis::Time)
                time << label.text;
        }
        QCOMPARE(current, currentTexts);
        QCOMPARE(time, timeTexts);
        QCOMPARE(labels[0].text, QStringLiteral("current (A)"));
        QCOMPARE(labels[1].text, QStringLiteral("sample"));

        const QFontMetrics metrics(axes->font());
        const QRect picture(axes->mapFromParent(rig.plot()->pos()), rig.plot()->size());
        for (int i = 0; i < labels.size(); ++i) {
            const auto &label = labels[i];
            QVERIFY2(metrics.horizontalAdvance(label.text) <= label.place.width(), qPrintable(label.text));
            QVERIFY2(axes->rect().contains(label.place), qPrintable(label.text));
            QVERIFY2(!label.place.intersects(picture), qPrintable(label.text));
            for (int j = 0; j < i; ++j)
                QVERIFY2(!label.place.intersects(labels[j].place), qPrintable(label.text + " / " + labels[j].text));
        }
        // Each tick's text stands beside its tick: 1 A of the full view is a sixth of the way down.
        if (!zoomed && testCurrent == QStringLiteral("1")) {
            const auto one = std::find_if(labels.begin(), labels.end(), [](const auto &l) {
                return l.axis == StepPlotAxes::Axis::Current && l.text == QStringLiteral("1");
            });
            QVERIFY(qAbs(one->tickAt - (picture.top() + 206 / 3.0)) <= 1);
        }
    }

    // Fit (button or Ctrl+F) zooms to the response with a margin, as one more
    // view of the stack: a left click steps back out, a right click returns.
    void fitZoomsToTheResponse()
    {
        Rig rig;
        QVERIFY(!rig.button("fitView")->isEnabled()); // nothing to fit before a capture
        rig.setText(2, QStringLiteral("1"));
        QVERIFY(rig.startAndSettle());
        StepPlot *plot = rig.plot();
        plot->tick();
        rig.button("fitView")->click();
        QCOMPARE(plot->views().viewLevel(), 1);
        const PlotView::View view = plot->views().current();
        QCOMPARE(plot->drawnView().viewTop, view.viewTop); // drawn at once
        const QVector<float> &response = plot->stepResponse();
        float low = 0;
        float high = 1;
        for (int t = 0; t <= view.right(); ++t) {
            low = std::min(low, response[t]);
            high = std::max(high, response[t]);
        }
        const float margin = 0.1f * (high - low);
        QCOMPARE(view.viewLeft, qint16(0));
        QVERIFY(view.viewWidth >= 10 && view.viewWidth < 199); // the rise, not the whole window
        QVERIFY(view.viewTop >= high && view.viewTop <= high + margin + 1e-4f);
        QVERIFY(view.bottom() <= low && view.bottom() >= low - margin - 1e-4f);
        // The response has settled within 2 % of 1 A before the right edge.
        for (int t = int(view.right() / 2); t <= view.right(); ++t)
            QVERIFY2(std::abs(response[t] - 1.0f) <= 0.02f, qPrintable(QString::number(t)));

        rig.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(rig.window));
        rig.box(0)->setFocus();
        QTest::keyClick(rig.box(0), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(plot->views().viewLevel(), 2);
        sendMouse(plot, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
        sendMouse(plot, QEvent::MouseButtonRelease, {100, 100}, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(plot->views().viewLevel(), 1);
        sendMouse(plot, QEvent::MouseButtonPress, {100, 100}, Qt::RightButton, Qt::RightButton);
        QCOMPARE(plot->views().viewLevel(), 0);
    }

    // The settling band: two lines at +-2 % of the test current with a light
    // fill between, visible at the full view and where a zoom puts them.
    void bandLinesAtTwoPercent()
    {
        Rig rig;
        rig.setText(2, QStringLiteral("1"));
        QVERIFY(rig.startAndSettle());
        StepPlot *plot = rig.plot();
        plot->setSettlingBand(1.0f);
        plot->tick();
        const QColor line(0, 110, 60);
        // Full view, +3 A at the top and -3 A at the bottom of 206 rows:
        // 1.02 A at row 67.98, 0.98 A at row 69.35, the reference line between.
        QList<int> rows = rowsOf(rendered(plot), 300, line);
        QCOMPARE(rows.size(), 2);
        QVERIFY2(qAbs(rows[0] - 67.98) <= 1.5 && qAbs(rows[1] - 69.35) <= 1.5,
                 qPrintable(QStringLiteral("%1 %2").arg(rows[0]).arg(rows[1])));
        const QList<int> reference = rowsOf(rendered(plot), 300, QColor(243, 81, 33));
        QVERIFY(!reference.isEmpty() && reference.first() > rows[0] && reference.last() < rows[1]);

        // Zoomed to about 0.9 A to 1.1 A: the lines where the view puts 1.02 A and 0.98 A.
        leftDrag(plot, plot->toWidget({10, 1.1}), plot->toWidget({190, 0.9}));
        plot->tick();
        const PlotView::View view = plot->views().current();
        const auto rowOf = [&](double amperes) { return (view.viewTop - amperes) / -view.viewHeight * 206; };
        const QImage image = rendered(plot);
        rows = rowsOf(image, 300, line);
        QCOMPARE(rows.size(), 2);
        QVERIFY(qAbs(rows[0] - rowOf(1.02)) <= 1 && qAbs(rows[1] - rowOf(0.98)) <= 1);
        // Filled lightly: the band's green at alpha 40 over the background, away from the curve.
        const QColor fill = image.pixelColor(300, qRound(rowOf(1.013)));
        QVERIFY2(qAbs(fill.red() - 199) <= 3 && qAbs(fill.green() - 214) <= 3 && qAbs(fill.blue() - 192) <= 3,
                 qPrintable(fill.name()));
    }

    // A ticked run of the history stays visible where it is the live capture itself.
    void historyRunOverTheLiveCapture()
    {
        Rig rig;
        rig.setText(2, QStringLiteral("1"));
        QVERIFY(rig.startAndSettle());
        StepPlot *plot = rig.plot();
        const QColor colour = StepPlotColours::ofRun(1);
        plot->setOverlays({{plot->stepResponse(), colour, false, QStringLiteral("1: Kp 1000 Ki 200")}});
        plot->tick();
        const QImage image = rendered(plot);
        int t = 1;
        while (plot->stepResponse()[t] < 0.5f)
            ++t;
        QVERIFY(!rowsOf(image, qRound(t * 437 / 199.0), colour).isEmpty());
    }

    // The legend wraps into columns, and where half the plot cannot hold it,
    // the wheel scrolls through the rest: no entry is dropped.
    void legendWrapsAndScrolls()
    {
        Rig rig;
        rig.setText(2, QStringLiteral("1"));
        QVERIFY(rig.startAndSettle());
        StepPlot *plot = rig.plot();
        const auto runs = [](int count) {
            QList<StepPlot::Overlay> overlays;
            for (int id = 1; id <= count; ++id)
                overlays.append({QVector<float>(200, 0.5f), StepPlotColours::ofRun(id), false,
                                 QStringLiteral("%1: Kp 1000 Ki 200").arg(id)});
            return overlays;
        };
        plot->setOverlays(runs(30)); // two columns
        QCOMPARE(plot->legendRowsShown(), 30);
        plot->setOverlays(runs(120));
        plot->tick();
        const int shown = plot->legendRowsShown();
        QVERIFY(shown > 30 && shown < 120);
        QPointF over(400, 20);
        for (int notch = 0; notch < 200; ++notch) {
            QWheelEvent wheel(over, plot->mapToGlobal(over), {}, {0, -120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(plot, &wheel);
        }
        QCOMPARE(plot->legendFirstShown() + plot->legendRowsShown(), 120); // the last entry in sight
        QWheelEvent up(over, plot->mapToGlobal(over), {}, {0, 120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(plot, &up);
        QCOMPARE(plot->legendFirstShown() + plot->legendRowsShown(), 119);
    }

    // Every run of a full history keeps a colour of its own, apart from the
    // capture's green, the setpoint's orange-red, the zero line and the greys.
    void runColoursStayApart()
    {
        QSet<QRgb> seen;
        for (int id = 1; id <= 200; ++id) {
            const QColor colour = StepPlotColours::ofRun(id);
            QVERIFY2(!StepPlotColours::isReserved(colour), qPrintable(QStringLiteral("%1 %2").arg(id).arg(colour.name())));
            QVERIFY2(!seen.contains(colour.rgb()), qPrintable(QStringLiteral("%1 repeats").arg(id)));
            seen.insert(colour.rgb());
        }
        for (const QColor &own : {QColor(28, 249, 105), QColor(243, 81, 33), QColor(39, 20, 100), QColor(90, 90, 90)})
            QVERIFY(StepPlotColours::isReserved(own));
    }
};

QTEST_MAIN(StepPlotTest)
#include "test_step_plot.moc"
