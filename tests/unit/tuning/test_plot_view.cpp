/*
 * Unit tests for PlotView, a stack of zoom views over one capture, driven by press, move and
 * release calls that each carry a mouse button. setFullView sets level 0, and a later call resets
 * the stack. A left drag pushes a new view when its rectangle is large enough, and a smaller drag
 * or a click steps back out one level. A right press returns to level 0. The tests check the
 * stored edges of each view after these calls, including clamping, rounding and the stack's depth
 * limit.
 */
#include "tuning/PlotView.h"

#include <QTest>

using Button = PlotView::Button;

namespace {
// The full view after a capture with a test current of 1 A: samples 0 to 199,
// +3 A to -3 A.
PlotView fullView()
{
    PlotView view;
    // Per fullViewOfACapture this gives left 0, width 199, top 3 and height -6.
    view.setFullView(3.0f, 200);
    return view;
}

// Press, one move and release, all with the left button and ending at the same corner, so the view
// sees one finished rectangle.
void drag(PlotView &view, float x0, float y0, float x1, float y1)
{
    view.press(Button::Left, x0, y0);
    view.move(Button::Left, x1, y1);
    view.release(Button::Left, x1, y1);
}
} // namespace

class PlotViewTest : public QObject {
    Q_OBJECT
private slots:
    void fullViewOfACapture()
    {
        const PlotView view = fullView();
        QCOMPARE(view.viewLevel(), 0);
        QCOMPARE(view.current().viewLeft, qint16(0));
        // The width is the last sample index (200 samples give 199), not the sample count.
        QCOMPARE(view.current().viewWidth, qint16(199));
        QCOMPARE(view.current().viewTop, 3.0f);
        // Height is negative because top is the upper edge, so the bottom is 3 + -6 = -3.
        QCOMPARE(view.current().viewHeight, -6.0f);
    }

    void leftDragPushesAView_data()
    {
        QTest::addColumn<float>("x0");
        QTest::addColumn<float>("y0");
        QTest::addColumn<float>("x1");
        QTest::addColumn<float>("y1");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("width");
        QTest::addColumn<float>("top");
        QTest::addColumn<float>("height");

        // Corners are normalised: the left edge is the smaller x and the top is the larger y, so
        // 0.5..1.2 gives top 1.2 and height 0.5 - 1.2 = -0.7.
        QTest::newRow("10..40 x 0.5..1.2") << 10.f << 0.5f << 40.f << 1.2f << 1 << 10 << 30 << 1.2f << -0.7f;
        QTest::newRow("dragged right to left, top to bottom") << 40.f << 1.2f << 10.f << 0.5f << 1 << 10 << 30 << 1.2f << -0.7f;
        // x 260 is clamped to the last sample 199, so the width is 199 - 150 = 49.
        QTest::newRow("ends beyond the right edge") << 150.f << 1.f << 260.f << 2.f << 1 << 150 << 49 << 2.f << -1.f;
        QTest::newRow("ends below the bottom edge") << 10.f << 1.f << 40.f << -9.f << 1 << 10 << 30 << 1.f << -4.f;
        // x -30 clamps to 0, giving width 20, and y 7 clamps to the top 3, giving height 1 - 3 =
        // -2.
        QTest::newRow("ends left of and above the view") << 20.f << 1.f << -30.f << 7.f << 1 << 0 << 20 << 3.f << -2.f;
        // In these rows ties go to the even value: a left edge of 10.5 becomes 10, 11.5 becomes
        // 12, and a width of 20.5 becomes 20.
        QTest::newRow("left edge 10.5 rounds to 10") << 10.5f << 0.f << 30.5f << 1.f << 1 << 10 << 20 << 1.f << -1.f;
        QTest::newRow("left edge 11.5 rounds to 12") << 11.5f << 0.f << 31.5f << 1.f << 1 << 12 << 20 << 1.f << -1.f;
        QTest::newRow("width 20.5 rounds to 20") << 10.f << 0.f << 30.5f << 1.f << 1 << 10 << 20 << 1.f << -1.f;
        // These rows put the zoom limit at 5 samples wide and 0.005 A high; 4 samples or 0.004 A
        // leaves the full view in place.
        QTest::newRow("exactly 5 samples and 0.005 A zoom") << 10.f << 0.f << 15.f << 0.005f << 1 << 10 << 5 << 0.005f << -0.005f;
        QTest::newRow("4 samples wide does not zoom") << 10.f << 0.f << 14.f << 1.f << 0 << 0 << 199 << 3.f << -6.f;
        QTest::newRow("under 0.005 A high does not zoom") << 10.f << 0.f << 40.f << 0.004f << 0 << 0 << 199 << 3.f << -6.f;
        // A zero-size drag would step out one level, but level 0 has nothing to step out of.
        QTest::newRow("a click at level 0 changes nothing") << 50.f << 1.f << 50.f << 1.f << 0 << 0 << 199 << 3.f << -6.f;
    }
    void leftDragPushesAView()
    {
        QFETCH(float, x0);
        QFETCH(float, y0);
        QFETCH(float, x1);
        QFETCH(float, y1);
        PlotView view = fullView();
        drag(view, x0, y0, x1, y1);
        QTEST(view.viewLevel(), "level");
        QTEST(int(view.current().viewLeft), "left");
        QTEST(int(view.current().viewWidth), "width");
        QFETCH(float, top);
        QFETCH(float, height);
        QCOMPARE(view.current().viewTop, top);
        // Height comes from a float subtraction (0.5 - 1.2 is not exactly -0.7f), so it is
        // compared within a tolerance, while top is one of the drag's own values.
        QVERIFY2(qAbs(view.current().viewHeight - height) < 1e-6f, qPrintable(QString::number(view.current().viewHeight)));
    }

    void releaseClampsTheDragCornerAndKeepsTheRectangle()
    {
        PlotView view = fullView();
        view.press(Button::Left, 150, 1);
        view.move(Button::Left, 260, -9);
        QVERIFY(view.dragging());
        view.release(Button::Left, 260, -9);
        // The drag corner is kept clamped to the view's edges: 260 becomes 199 and -9 becomes -3.
        QCOMPARE(view.dragX(), 199.0f);
        QCOMPARE(view.dragY(), -3.0f);
        // The rectangle stays until the mouse moves with no button held.
        QVERIFY(view.dragging());
        // A move with the right button held keeps the rectangle; the following move with no button
        // clears it.
        view.move(Button::Right, 10, 1);
        QVERIFY(view.dragging());
        view.move(Button::None, 10, 1);
        QVERIFY(!view.dragging());
    }

    void smallDragAndClickStepOutOneLevel()
    {
        PlotView view = fullView();
        drag(view, 10, 0, 100, 2);
        drag(view, 20, 0.5f, 60, 1.5f);
        QCOMPARE(view.viewLevel(), 2);
        // Three samples is under the five-sample minimum, so this returns to level 1, whose left
        // edge 10 comes from the first drag.
        drag(view, 30, 1, 33, 1.2f); // 3 samples: a click
        QCOMPARE(view.viewLevel(), 1);
        QCOMPARE(view.current().viewLeft, qint16(10));
        // A press and release with no move between also steps out one level.
        view.press(Button::Left, 40, 1);
        view.release(Button::Left, 40, 1);
        QCOMPARE(view.viewLevel(), 0);
    }

    void stackHoldsFifteenViews()
    {
        PlotView view = fullView();
        // Each zoom takes the left half of the last view, still wide and high enough.
        for (int i = 1; i <= 14; ++i) {
            const auto &v = view.current();
            // A drag of 10 samples by 0.01 A from the current top-left corner stays above both
            // zoom limits at every level.
            drag(view, float(v.viewLeft), v.viewTop, v.viewLeft + 10.0f, v.viewTop - 0.01f);
            QCOMPARE(view.viewLevel(), i);
        }
        const PlotView::View deepest = view.current();
        // Level 14 means 15 views counting the full view, and the push that would exceed that is
        // ignored: the level and top stay unchanged.
        drag(view, float(deepest.viewLeft), deepest.viewTop, deepest.viewLeft + 10.0f, deepest.viewTop - 0.01f);
        QCOMPARE(view.viewLevel(), 14);
        QCOMPARE(view.current().viewTop, deepest.viewTop);

        view.press(Button::Left, 1, 1);
        view.release(Button::Left, 1, 1);
        QCOMPARE(view.viewLevel(), 13);
        // A right press alone returns straight to the full view from any depth.
        view.press(Button::Right, 1, 1);
        QCOMPARE(view.viewLevel(), 0);
        QCOMPARE(view.current().viewWidth, qint16(199));
    }

    void otherButtonsChangeNothing()
    {
        PlotView view = fullView();
        drag(view, 10, 0, 100, 2);
        // Press and release with Other, and a right release with no press, leave the zoom as it
        // was.
        view.press(Button::Other, 50, 1);
        view.release(Button::Other, 50, 1);
        view.release(Button::Right, 50, 1);
        QCOMPARE(view.viewLevel(), 1);
    }

    void aCaptureResetsTheView()
    {
        PlotView view = fullView();
        drag(view, 10, 0, 100, 2);
        // A new capture discards the zoom stack and spans +0.2 A to -0.2 A.
        view.setFullView(0.2f, 200);
        QCOMPARE(view.viewLevel(), 0);
        QCOMPARE(view.current().viewTop, 0.2f);
        QCOMPARE(view.current().viewHeight, -0.4f);
    }
};

// PlotView is driven by plain calls, so no application object is created.
QTEST_APPLESS_MAIN(PlotViewTest)
#include "test_plot_view.moc"
