/*
 * Draws a step response plot of fixed size: the live capture in green, the previous capture in
 * grey, history or prediction overlays with a legend, a settling band, cursors A and B, the zero
 * line and the test-current line. Setters only store state. tick() copies that state, with the
 * zoom view now current, into the m_drawing snapshot and schedules a repaint, and paintEvent draws
 * only the snapshot, so most changes show at the next tick. A dragged cursor and a scrolled legend
 * patch the snapshot at once instead. Mouse events feed the PlotView stack in m_views with user
 * coordinates mapped through m_scale, except that a left press near a cursor line drags that
 * cursor.
 */
#include "tuning/gui/StepPlot.h"

#include "tuning/PlotFit.h"
#include "tuning/StepMetrics.h"

#include <QImage>
#include <cmath>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QWheelEvent>

const QColor StepPlot::backgroundFill {236, 233, 216};
const QColor StepPlot::verticalGrid {128, 128, 128};
const QColor StepPlot::horizontalGrid {107, 145, 148};
const QColor StepPlot::frameGray {128, 128, 128};
const QColor StepPlot::curveColor {28, 249, 105};
// Grey, apart from the live capture's green and every run's colour.
const QColor StepPlot::previousCurveColor {90, 90, 90, 120};
const QColor StepPlot::zoomRectangleColor {23, 32, 3};
const QColor StepPlot::zeroLineColor {39, 20, 100};
const QColor StepPlot::referenceLineColor {243, 81, 33};
// The band's lines in a colour of their own, its inside filled lightly.
const QColor StepPlot::settlingBandColor {0, 110, 60};
const QColor StepPlot::settlingBandFill {0, 110, 60, 40};
const QColor StepPlot::cursorColor {70, 70, 70};

namespace {
constexpr double cursorReachPx = 4; // how near a press must come to a cursor line to take it
// Space kept clear around the legend when working out how many legend rows fit in the plot's
// height.
constexpr int legendMarginPx = 4;

// Maps only the button that changed for PlotView; middle and extra buttons become Other.
PlotView::Button buttonOf(Qt::MouseButton button)
{
    switch (button) {
    case Qt::NoButton: return PlotView::Button::None;
    case Qt::LeftButton: return PlotView::Button::Left;
    case Qt::RightButton: return PlotView::Button::Right;
    default: return PlotView::Button::Other;
    }
}

// Maps all buttons held during a move: exactly Left or exactly Right gives that button, and any
// combination, such as both, gives Other.
PlotView::Button heldButtons(Qt::MouseButtons buttons)
{
    if (buttons == Qt::NoButton)
        return PlotView::Button::None;
    if (buttons == Qt::LeftButton)
        return PlotView::Button::Left;
    return buttons == Qt::RightButton ? PlotView::Button::Right : PlotView::Button::Other;
}

// Flat caps: lines end at their end points instead of extending past them.
QPen cosmeticPen(const QColor &color, int width, Qt::PenStyle style = Qt::SolidLine)
{
    QPen pen(color, width, style, Qt::FlatCap);
    pen.setCosmetic(true); // widths in pixels whatever the coordinate system
    return pen;
}
} // namespace

StepPlot::StepPlot(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Picture1"));
    setAccessibleName(tr("Step response"));
    // Fixed size: the background grid is drawn at fixed pixel positions, so the widget never
    // stretches.
    setFixedSize(plotWidth, plotHeight);
    // paintBackground fills every pixel, so Qt need not clear the widget before painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true); // moves with no button held end a drag
}

// A new capture moves the shown one into m_previousResponse, unless no capture was shown, so an
// empty capture never becomes the grey curve. The capture's legend label is dropped because it
// named the old capture. The view stack is reset to the full view of the new span and sample
// count, and m_scale takes that view at once, so mouse mapping is right even before the next tick.
void StepPlot::setCapture(const QVector<float> &stepResponse, float plotSpan)
{
    if (!m_stepResponse.isEmpty())
        m_previousResponse = m_stepResponse;
    m_stepResponse = stepResponse;
    if (!m_captureLabel.isEmpty()) {
        m_captureLabel.clear();
        m_legend = legendOf(shownOverlays());
    }
    m_views.setFullView(plotSpan, int(stepResponse.size()));
    const PlotView::View &full = m_views.view(0);
    m_scale = {double(full.viewLeft), double(full.viewTop), double(full.viewWidth), double(full.viewHeight)};
    emit captureChanged();
}

// Replaces the history overlays; the legend image is rebuilt at once, but the curves appear only
// at the next tick.
void StepPlot::setOverlays(QList<Overlay> overlays)
{
    m_overlays = std::move(overlays);
    m_legend = legendOf(shownOverlays());
}

// The prediction, when set, is the last legend entry and the last overlay curve.
void StepPlot::setPrediction(std::optional<Overlay> prediction)
{
    m_prediction = std::move(prediction);
    m_legend = legendOf(shownOverlays());
}

void StepPlot::setCaptureLabel(const QString &label)
{
    m_captureLabel = label;
    m_legend = legendOf(shownOverlays());
}

// Sets the order of legend entries and overlay curves: the capture's own entry first, only while
// it has a label and samples, then the history overlays, then the prediction. The capture entry
// has no samples and is marked legendOnly, because its curve is drawn separately.
QList<StepPlot::Overlay> StepPlot::shownOverlays() const
{
    QList<Overlay> shown;
    if (!m_captureLabel.isEmpty() && !m_stepResponse.isEmpty())
        shown.append({{}, curveColor, false, m_captureLabel, true});
    shown.append(m_overlays);
    if (m_prediction)
        shown.append(*m_prediction);
    return shown;
}

// Only stored; it takes effect at the next tick.
void StepPlot::setSettlingBand(std::optional<float> level)
{
    m_bandLevel = level;
}

void StepPlot::setCursors(std::optional<double> a, std::optional<double> b)
{
    m_cursorA = a;
    m_cursorB = b;
}

// Does nothing while hidden. Otherwise it copies the current view and all drawn state into
// m_drawing, so painting never reads state changed between ticks.
void StepPlot::tick()
{
    if (!isVisible())
        return;
    const PlotView::View &view = m_views.current();
    m_scale = {double(view.viewLeft), double(view.viewTop), double(view.viewWidth), double(view.viewHeight)};
    Drawing drawing;
    drawing.scale = m_scale;
    drawing.view = view;
    drawing.response = m_stepResponse;
    drawing.previous = m_previousResponse;
    drawing.overlays = shownOverlays();
    drawing.legend = m_legend;
    drawing.bandLevel = m_bandLevel;
    drawing.cursorA = m_cursorA;
    drawing.cursorB = m_cursorB;
    // The test-current line comes from a callback when one is set, and sits at zero otherwise.
    drawing.testCurrent = m_testCurrent ? m_testCurrent() : 0.0f;
    drawing.dragging = m_views.dragging();
    drawing.pressCorner = {m_views.pressX(), m_views.pressY()};
    drawing.dragCorner = {m_views.dragX(), m_views.dragY()};
    // m_lineWidth applies to a single tick: once it is copied, the width goes back to 2.
    drawing.curveWidth = m_lineWidth;
    m_drawing = drawing;
    m_lineWidth = 2;
    update();
    emit drawn();
}

// Maps a widget pixel to user coordinates through m_scale. Example: on a widget 400 pixels wide
// that shows samples 0 to 200 (scale width 200), pixel 100 maps to sample 50. A negative scale
// height makes y grow upwards.
QPointF StepPlot::toUser(const QPointF &position) const
{
    return {m_scale.left + position.x() * m_scale.width / width(),
            m_scale.top + position.y() * m_scale.height / height()};
}

// The inverse of toUser. A zero extent is treated as 1, so there is no division by zero before any
// capture has set the scale.
QPointF StepPlot::toWidget(const QPointF &user) const
{
    const double w = m_scale.width == 0 ? 1 : m_scale.width;
    const double h = m_scale.height == 0 ? 1 : m_scale.height;
    return {(user.x() - m_scale.left) * width() / w, (user.y() - m_scale.top) * height() / h};
}

void StepPlot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintBackground(painter);
    if (m_drawing)
        paintDrawing(painter, *m_drawing);
}

void StepPlot::paintBackground(QPainter &painter) const
{
    // The background sits at fixed pixel positions; it does not follow the zoom.
    painter.fillRect(rect(), backgroundFill);
    const auto vertical = [&](int x, const QColor &color) {
        painter.fillRect(QRect(x, 0, 1, plotHeight), color);
    };
    const auto horizontal = [&](int y, const QColor &color) {
        painter.fillRect(QRect(0, y, plotWidth, 1), color);
    };
    for (int x : {109, 218, 327})
        vertical(x, verticalGrid);
    for (int y : {51, 103, 154})
        horizontal(y, horizontalGrid);
    vertical(435, frameGray);
    horizontal(204, frameGray);
    vertical(436, Qt::black);
    horizontal(205, Qt::black);
    vertical(1, frameGray);
    horizontal(1, frameGray);
    vertical(0, Qt::black);
    horizontal(0, Qt::black);
}

// Only the background is drawn until the scale has a non-zero width and height.
void StepPlot::paintDrawing(QPainter &painter, const Drawing &drawing) const
{
    const Scale &s = drawing.scale;
    if (s.width == 0 || s.height == 0)
        return;
    painter.save();
    // User coordinates: x in samples, y in amperes; height is negative, so y grows upwards.
    QTransform transform;
    // Scale, then translate: a point is first shifted by the view's origin and then stretched, so
    // the view's top-left corner lands at pixel (0, 0).
    transform.scale(width() / s.width, height() / s.height);
    transform.translate(-s.left, -s.top);
    painter.setTransform(transform);

    // first and last are the sample indices at the view's left and right edges.
    const int first = drawing.view.viewLeft;
    const int last = drawing.view.viewLeft + drawing.view.viewWidth - 1;
    const auto drawCurve = [&](const QVector<float> &samples, const QPen &pen) {
        painter.setPen(pen);
        const int lastSample = int(samples.size()) - 1;
        // Each segment joins sample i to sample i+1 for every i in view, up to the curve's end, so
        // a curve shorter than the view simply stops.
        for (int i = qMax(first, 0); i <= last && i + 1 <= lastSample; ++i)
            painter.drawLine(QPointF(i, samples[i]), QPointF(i + 1, samples[i + 1]));
    };
    // The band goes underneath every curve.
    if (drawing.bandLevel)
        paintBand(painter, transform, *drawing.bandLevel);
    // The previous and the live capture first: a run of the history drawn
    // over them stays visible where it is the same run.
    drawCurve(drawing.previous, cosmeticPen(previousCurveColor, 1));
    drawCurve(drawing.response, cosmeticPen(curveColor, drawing.curveWidth));
    // The same samples of every curve as of the capture: those in view, none beyond the last.
    for (const Overlay &overlay : drawing.overlays) {
        if (overlay.legendOnly)
            continue;
        // Each overlay is one polyline from the first sample in view to one past the last, the
        // same samples the capture's segments reach.
        QPolygonF line;
        const int lastSample = int(overlay.samples.size()) - 1;
        for (int i = qMax(first, 0); i <= last + 1 && i <= lastSample; ++i)
            line << QPointF(i, overlay.samples[i]);
        painter.setPen(cosmeticPen(overlay.color, 1, overlay.dashed ? Qt::DashLine : Qt::SolidLine));
        painter.drawPolyline(line);
    }

    // The zoom rectangle runs from the press corner to the current corner in user coordinates, so
    // it follows the transform.
    if (drawing.dragging) {
        painter.setPen(cosmeticPen(zoomRectangleColor, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(drawing.pressCorner, drawing.dragCorner));
    }
    const double left = drawing.view.viewLeft;
    const double right = drawing.view.right();
    painter.setPen(cosmeticPen(zeroLineColor, 1));
    painter.drawLine(QPointF(left, 0), QPointF(right, 0));
    painter.setPen(cosmeticPen(referenceLineColor, 1));
    // The test-current line coincides with the zero line when the test current is zero.
    painter.drawLine(QPointF(left, drawing.testCurrent), QPointF(right, drawing.testCurrent));
    // Cursors and legend are drawn in widget pixels, after the transform is restored.
    painter.restore();
    paintCursors(painter, drawing);
    // At the top right, drawn once for each set of curves.
    if (!drawing.legend.isNull())
        painter.drawImage(QPointF(plotWidth - drawing.legend.deviceIndependentSize().width() - 4, 4), drawing.legend);
}

// Cursor x is mapped to pixels by hand. A cursor outside the view is not drawn at all, so its
// label never piles up at an edge.
void StepPlot::paintCursors(QPainter &painter, const Drawing &drawing) const
{
    const Scale &s = drawing.scale;
    const auto paint = [&](const std::optional<double> &sample, const QString &name) {
        if (!sample)
            return;
        const double x = (*sample - s.left) * width() / s.width;
        if (x < 0 || x > width())
            return;
        painter.setPen(cosmeticPen(cursorColor, 1, Qt::DashDotLine));
        painter.drawLine(QPointF(x, 0), QPointF(x, height()));
        // The label sits just right of its line, near the bottom.
        painter.drawText(QPointF(x + 3, height() - 5), name);
    };
    paint(drawing.cursorA, QStringLiteral("A"));
    paint(drawing.cursorB, QStringLiteral("B"));
}

void StepPlot::paintBand(QPainter &painter, const QTransform &transform, float level) const
{
    // Two lines at +-2 % of the level and a light fill between them, in whole
    // pixel rows. At the full view (+-3 times the test current) the band is
    // about a pixel and a half high: each line keeps at least a row of its own
    // on its side of the level, so both stay visible at every zoom.
    const double band = double(StepMetrics::settlingBand) * std::abs(double(level));
    // With the ±2 % band, a level of 2 A puts the lines at 2.04 A and 1.96 A. Rows are floored to
    // whole pixels.
    const int centre = int(std::floor(transform.map(QPointF(0, level)).y()));
    int upper = int(std::floor(transform.map(QPointF(0, level + band)).y()));
    int lower = int(std::floor(transform.map(QPointF(0, level - band)).y()));
    // The swap makes upper the smaller pixel row whatever the sign of the level or the scale.
    if (upper > lower)
        std::swap(upper, lower);
    // Forces at least one row between each line and the level's own row. When the band maps to
    // 0.75 pixel on either side, upper becomes centre − 1 and lower becomes centre + 1.
    upper = std::min(upper, centre - 1);
    lower = std::max(lower, centre + 1);
    painter.save();
    // Drawn in widget pixels from here on.
    painter.resetTransform();
    // The fill covers only the rows strictly between the lines, clipped to the widget.
    if (lower - upper > 1)
        painter.fillRect(QRect(0, upper + 1, width(), lower - upper - 1).intersected(rect()), settlingBandFill);
    for (int row : {upper, lower}) {
        // A line that falls outside the widget is skipped.
        if (row >= 0 && row < height())
            painter.fillRect(QRect(0, row, width(), 1), settlingBandColor);
    }
    painter.restore();
}

// Lays the entries out in columns of rowsPerColumn rows, starting at m_legendFirst, and adds
// columns while the total width stays within three fifths of the plot; the first column is always
// added, with labels elided to fit. If entries before or after remain, a range line is added. This
// also clamps m_legendFirst and sets m_legendShown, which the wheel handler relies on.
QImage StepPlot::legendOf(const QList<Overlay> &overlays)
{
    // Reset first, so an empty legend reports that nothing is shown.
    m_legendShown = 0;
    if (overlays.isEmpty()) {
        m_legendFirst = 0;
        return {};
    }
    QFont font = this->font();
    font.setPointSizeF(7);
    const QFontMetrics metrics(font);
    const int row = metrics.height();
    // At least one row, however small the font's height makes the count.
    const int rowsPerColumn = std::max(1, (plotHeight - 2 * legendMarginPx - 4) / row);
    const int swatch = 16;
    const int widest = plotWidth * 3 / 5;
    const int count = int(overlays.size());
    // A scroll position left beyond the end, after entries were removed, is pulled back to the
    // last entry.
    m_legendFirst = std::clamp(m_legendFirst, 0, count - 1);

    // Columns from the first entry shown, as many as half the plot holds;
    // when entries are left over, the last row says which are shown.
    struct Column {
        int first;
        int rows;
        int width;
    };
    QList<Column> columns;
    int used = 0;
    int next = m_legendFirst;
    while (next < count) {
        const int rows = std::min(rowsPerColumn, count - next);
        int textWidth = 0;
        for (int i = next; i < next + rows; ++i)
            textWidth = std::max(textWidth, metrics.horizontalAdvance(overlays[i].label));
        // A column is as wide as its widest label, capped so that one column fits within the
        // limit, plus the swatch and padding. If widest were 260, a 300-pixel label would be
        // capped at 234 and the column would be 260 wide.
        const int width = std::min(textWidth, widest - swatch - 10) + swatch + 10;
        // The first column is always added, so at least one entry shows.
        if (!columns.isEmpty() && used + width > widest)
            break;
        columns.append({next, rows, width});
        used += width;
        next += rows;
    }
    const bool partial = m_legendFirst > 0 || next < count;
    // A full last column gives up its last row to the range line, and next drops by one so that
    // entry shows after a scroll. With only one row per column there is nothing to give up, and
    // the range line goes below that row.
    if (partial && columns.last().rows == rowsPerColumn && rowsPerColumn > 1) {
        --columns.last().rows;
        --next;
    }
    m_legendShown = next - m_legendFirst;
    // Height is the taller of the first column and the last column with its range line, plus 4
    // pixels of padding.
    const int height = (partial ? std::max(columns.first().rows, columns.last().rows + 1) : columns.first().rows) * row + 4;

    // Rendered at the screen's pixel ratio, so text stays sharp on high-density screens while
    // sizes stay in logical pixels.
    const qreal ratio = devicePixelRatioF();
    QImage legend(QSize(used, height) * ratio, QImage::Format_ARGB32_Premultiplied);
    legend.setDevicePixelRatio(ratio);
    // Translucent white, so curves behind the legend still show through.
    legend.fill(QColor(255, 255, 255, 200));
    QPainter painter(&legend);
    painter.setFont(font);
    int x = 0;
    for (const Column &column : columns) {
        for (int r = 0; r < column.rows; ++r) {
            const Overlay &overlay = overlays[column.first + r];
            const int y = 2 + r * row;
            painter.setPen(cosmeticPen(overlay.color, 2, overlay.dashed ? Qt::DashLine : Qt::SolidLine));
            painter.drawLine(x + 3, y + row / 2, x + swatch - 1, y + row / 2);
            painter.setPen(Qt::black);
            const QRect place(x + swatch + 3, y, column.width - swatch - 6, row);
            painter.drawText(place, Qt::AlignLeft | Qt::AlignVCenter,
                             metrics.elidedText(overlay.label, Qt::ElideRight, place.width()));
        }
        x += column.width;
    }
    if (partial) {
        painter.setPen(Qt::black);
        const Column &last = columns.last();
        // Example: entries 4 to 9 shown out of 12 read "4–9 of 12, wheel scrolls".
        painter.drawText(QRect(x - last.width + 3, 2 + last.rows * row, last.width - 6, row), Qt::AlignLeft | Qt::AlignVCenter,
                         tr("%1\u2013%2 of %3, wheel scrolls").arg(m_legendFirst + 1).arg(next).arg(count));
    }
    return legend;
}

void StepPlot::wheelEvent(QWheelEvent *event)
{
    // Over a legend that does not show every entry: a notch scrolls by an entry.
    const int count = int(shownOverlays().size());
    // The event passes on to the parent when every entry already shows or the wheel moved only
    // sideways.
    if (m_legendShown >= count || event->angleDelta().y() == 0) {
        event->ignore();
        return;
    }
    event->accept();
    // Wheel up moves the first entry shown back by one and wheel down moves it forward by one,
    // never past the point where the last entries fill the legend: with 12 entries and 6 shown, it
    // stays between 0 and 6.
    const int step = event->angleDelta().y() > 0 ? -1 : 1;
    m_legendFirst = std::clamp(m_legendFirst + step, 0, std::max(0, count - m_legendShown));
    m_legend = legendOf(shownOverlays());
    // The snapshot takes the new legend at once, so scrolling does not wait for the next tick.
    if (m_drawing) {
        m_drawing->legend = m_legend;
        update();
    }
}

// The view drawn at the last tick, not the one now current in the stack; it is an empty view
// before the first tick.
PlotView::View StepPlot::drawnView() const
{
    return m_drawing ? m_drawing->view : PlotView::View {};
}

// The curves a fit takes into account: the capture, plus every overlay that has samples; the
// previous capture is left out.
QList<QVector<float>> StepPlot::drawnCurves() const
{
    QList<QVector<float>> curves;
    if (!m_stepResponse.isEmpty())
        curves.append(m_stepResponse);
    for (const Overlay &overlay : shownOverlays()) {
        if (!overlay.legendOnly)
            curves.append(overlay.samples);
    }
    return curves;
}

// Pushes a view that fits the drawn curves and the test current onto the zoom stack, then redraws
// at once. Returns false when no fit is found or the stack refuses the view.
bool StepPlot::fit()
{
    const std::optional<PlotView::View> view = PlotFit::viewOf(drawnCurves(), m_testCurrent ? m_testCurrent() : 0.0f);
    if (!view || !m_views.push(*view))
        return false;
    tick();
    return true;
}

// Finds the nearest cursor line within cursorReachPx pixels of x. On a tie B wins, because it is
// checked last with <=; A at 3 pixels and B at 2 also gives B.
std::optional<int> StepPlot::cursorAt(double x) const
{
    const std::optional<double> cursors[] = {m_cursorA, m_cursorB};
    std::optional<int> nearest;
    double nearestDistance = cursorReachPx;
    for (int i = 0; i < 2; ++i) {
        if (!cursors[i])
            continue;
        const double distance = std::abs(toWidget({*cursors[i], 0}).x() - x);
        if (distance <= nearestDistance) {
            nearest = i;
            nearestDistance = distance;
        }
    }
    return nearest;
}

void StepPlot::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    // While an exchange of the window runs, a press changes nothing, cursors included.
    if (!mouseAllowed())
        return;
    // Once something has been drawn, a left press on a cursor line starts a cursor drag, and the
    // zoom stack never sees that press. Other presses go to m_views in user coordinates.
    if (event->button() == Qt::LeftButton && m_drawing) {
        m_draggedCursor = cursorAt(event->position().x());
        if (m_draggedCursor)
            return;
    }
    const QPointF at = toUser(event->position());
    m_views.press(buttonOf(event->button()), float(at.x()), float(at.y()));
}

// The pointer position is reported whenever a capture exists, even during a cursor drag or while
// mouse actions are not allowed.
void StepPlot::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    const QPointF at = toUser(event->position());
    if (!m_stepResponse.isEmpty())
        emit pointerAt(at.x(), at.y());
    if (m_draggedCursor) {
        // The cursor snaps to the nearest whole sample within the capture, or to 0 when there is
        // no capture; x 41.6 becomes sample 42. The window's box follows through cursorDragged.
        if (event->buttons() & Qt::LeftButton) {
            const int lastSample = std::max(0, int(m_stepResponse.size()) - 1);
            const int sample = std::clamp(int(std::lround(at.x())), 0, std::max(lastSample, 0));
            std::optional<double> &cursor = *m_draggedCursor == 0 ? m_cursorA : m_cursorB;
            if (cursor != double(sample)) {
                cursor = sample;
                // Drawn at once: a dragged line that lags the mouse is hard to place.
                (*m_draggedCursor == 0 ? m_drawing->cursorA : m_drawing->cursorB) = cursor;
                update();
                emit cursorDragged(*m_draggedCursor, sample);
            }
            return;
        }
        // A move with the left button no longer held, as after a release outside the widget, ends
        // the drag.
        m_draggedCursor.reset();
    }
    // Hover feedback over a cursor line appears even while mouse actions are not allowed.
    if (m_drawing && cursorAt(event->position().x()))
        setCursor(Qt::SizeHorCursor);
    else
        unsetCursor();
    if (!mouseAllowed())
        return;
    m_views.move(heldButtons(event->buttons()), float(at.x()), float(at.y()));
}

// Releasing the left button after a cursor drag ends the drag without a release to the zoom stack,
// which never saw the press.
void StepPlot::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (m_draggedCursor && event->button() == Qt::LeftButton) {
        m_draggedCursor.reset();
        return;
    }
    if (!mouseAllowed())
        return;
    const QPointF at = toUser(event->position());
    m_views.release(buttonOf(event->button()), float(at.x()), float(at.y()));
}

// Tells listeners the pointer left, so they can clear any pointer readout.
void StepPlot::leaveEvent(QEvent *event)
{
    emit pointerLeft();
    QWidget::leaveEvent(event);
}
