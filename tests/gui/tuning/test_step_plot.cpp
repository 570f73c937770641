#include "CurrentLoopWindowRig.h"

#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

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
        QVERIFY(rig.settle());
        QCOMPARE(plot->views().viewLevel(), 0); // the new capture's full view
    }
};

QTEST_MAIN(StepPlotTest)
#include "test_step_plot.moc"
