#include "tuning/gui/StepPlot.h"

#include "tuning/StepMetrics.h"

#include <QImage>
#include <cmath>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>

const QColor StepPlot::backgroundFill {236, 233, 216};
const QColor StepPlot::verticalGrid {128, 128, 128};
const QColor StepPlot::horizontalGrid {107, 145, 148};
const QColor StepPlot::frameGray {128, 128, 128};
const QColor StepPlot::curveColor {28, 249, 105};
const QColor StepPlot::previousCurveColor {28, 249, 105, 70};
const QColor StepPlot::zoomRectangleColor {23, 32, 3};
const QColor StepPlot::zeroLineColor {39, 20, 100};
const QColor StepPlot::referenceLineColor {243, 81, 33};
const QColor StepPlot::settlingBandColor {39, 20, 100, 40};
const QColor StepPlot::cursorColor {70, 70, 70};

namespace {
PlotView::Button buttonOf(Qt::MouseButton button)
{
    switch (button) {
    case Qt::NoButton: return PlotView::Button::None;
    case Qt::LeftButton: return PlotView::Button::Left;
    case Qt::RightButton: return PlotView::Button::Right;
    default: return PlotView::Button::Other;
    }
}

PlotView::Button heldButtons(Qt::MouseButtons buttons)
{
    if (buttons == Qt::NoButton)
        return PlotView::Button::None;
    if (buttons == Qt::LeftButton)
        return PlotView::Button::Left;
    return buttons == Qt::RightButton ? PlotView::Button::Right : PlotView::Button::Other;
}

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
    setFixedSize(plotWidth, plotHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true); // moves with no button held end a drag
}

void StepPlot::setCapture(const QVector<float> &stepResponse, float plotSpan)
{
    if (!m_stepResponse.isEmpty())
        m_previousResponse = m_stepResponse;
    m_stepResponse = stepResponse;
    m_views.setFullView(plotSpan, int(stepResponse.size()));
    const PlotView::View &full = m_views.view(0);
    m_scale = {double(full.viewLeft), double(full.viewTop), double(full.viewWidth), double(full.viewHeight)};
}

void StepPlot::setOverlays(QList<Overlay> overlays)
{
    m_overlays = std::move(overlays);
    m_legend = legendOf(shownOverlays());
}

void StepPlot::setPrediction(std::optional<Overlay> prediction)
{
    m_prediction = std::move(prediction);
    m_legend = legendOf(shownOverlays());
}

QList<StepPlot::Overlay> StepPlot::shownOverlays() const
{
    QList<Overlay> shown = m_overlays;
    if (m_prediction)
        shown.append(*m_prediction);
    return shown;
}

void StepPlot::setSettlingBand(std::optional<float> level)
{
    m_bandLevel = level;
}

void StepPlot::setCursors(std::optional<double> a, std::optional<double> b)
{
    m_cursorA = a;
    m_cursorB = b;
}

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
    drawing.testCurrent = m_testCurrent ? m_testCurrent() : 0.0f;
    drawing.dragging = m_views.dragging();
    drawing.pressCorner = {m_views.pressX(), m_views.pressY()};
    drawing.dragCorner = {m_views.dragX(), m_views.dragY()};
    drawing.curveWidth = m_lineWidth;
    m_drawing = drawing;
    m_lineWidth = 2;
    update();
}

QPointF StepPlot::toUser(const QPointF &position) const
{
    return {m_scale.left + position.x() * m_scale.width / width(),
            m_scale.top + position.y() * m_scale.height / height()};
}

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

void StepPlot::paintDrawing(QPainter &painter, const Drawing &drawing) const
{
    const Scale &s = drawing.scale;
    if (s.width == 0 || s.height == 0)
        return;
    painter.save();
    // User coordinates: x in samples, y in amperes; height is negative, so y grows upwards.
    QTransform transform;
    transform.scale(width() / s.width, height() / s.height);
    transform.translate(-s.left, -s.top);
    painter.setTransform(transform);

    const int first = drawing.view.viewLeft;
    const int last = drawing.view.viewLeft + drawing.view.viewWidth - 1;
    const auto drawCurve = [&](const QVector<float> &samples, const QPen &pen) {
        painter.setPen(pen);
        const int lastSample = int(samples.size()) - 1;
        for (int i = qMax(first, 0); i <= last && i + 1 <= lastSample; ++i)
            painter.drawLine(QPointF(i, samples[i]), QPointF(i + 1, samples[i + 1]));
    };
    if (drawing.bandLevel) {
        // In whole pixels, across the plot: a plain fill instead of a transformed one.
        const double band = double(StepMetrics::settlingBand) * std::abs(*drawing.bandLevel);
        const double upper = transform.map(QPointF(0, *drawing.bandLevel + band)).y();
        const double lower = transform.map(QPointF(0, *drawing.bandLevel - band)).y();
        const int top = int(std::floor(std::min(upper, lower)));
        const int bottom = int(std::ceil(std::max(upper, lower)));
        painter.save();
        painter.resetTransform();
        painter.fillRect(QRect(0, top, width(), std::max(1, bottom - top)).intersected(rect()), settlingBandColor);
        painter.restore();
    }
    // The same samples of every curve as of the capture: those in view, none beyond the last.
    for (const Overlay &overlay : drawing.overlays) {
        QPolygonF line;
        const int lastSample = int(overlay.samples.size()) - 1;
        for (int i = qMax(first, 0); i <= last + 1 && i <= lastSample; ++i)
            line << QPointF(i, overlay.samples[i]);
        painter.setPen(cosmeticPen(overlay.color, 1, overlay.dashed ? Qt::DashLine : Qt::SolidLine));
        painter.drawPolyline(line);
    }
    drawCurve(drawing.previous, cosmeticPen(previousCurveColor, 1));
    drawCurve(drawing.response, cosmeticPen(curveColor, drawing.curveWidth));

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
    painter.drawLine(QPointF(left, drawing.testCurrent), QPointF(right, drawing.testCurrent));
    painter.restore();
    paintCursors(painter, drawing);
    // At the top right, drawn once for each set of curves.
    if (!drawing.legend.isNull())
        painter.drawImage(QPointF(plotWidth - drawing.legend.deviceIndependentSize().width() - 4, 4), drawing.legend);
}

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
        painter.drawText(QPointF(x + 3, height() - 5), name);
    };
    paint(drawing.cursorA, QStringLiteral("A"));
    paint(drawing.cursorB, QStringLiteral("B"));
}

QImage StepPlot::legendOf(const QList<Overlay> &overlays) const
{
    if (overlays.isEmpty())
        return {};
    QFont font = this->font();
    font.setPointSizeF(7);
    const QFontMetrics metrics(font);
    const int row = metrics.height();
    const int rows = std::min(int(overlays.size()), (plotHeight - 8) / row);
    int textWidth = 0;
    for (int i = 0; i < rows; ++i)
        textWidth = std::max(textWidth, metrics.horizontalAdvance(overlays[i].label));
    const int swatch = 16;
    const qreal ratio = devicePixelRatioF();
    QImage legend(QSize(textWidth + swatch + 10, rows * row + 4) * ratio, QImage::Format_ARGB32_Premultiplied);
    legend.setDevicePixelRatio(ratio);
    legend.fill(QColor(255, 255, 255, 200));
    QPainter painter(&legend);
    painter.setFont(font);
    for (int i = 0; i < rows; ++i) {
        const Overlay &overlay = overlays[i];
        const int y = 2 + i * row;
        painter.setPen(cosmeticPen(overlay.color, 2, overlay.dashed ? Qt::DashLine : Qt::SolidLine));
        painter.drawLine(3, y + row / 2, 3 + swatch - 4, y + row / 2);
        painter.setPen(Qt::black);
        painter.drawText(QRect(swatch + 3, y, textWidth + 4, row), Qt::AlignLeft | Qt::AlignVCenter, overlay.label);
    }
    return legend;
}

void StepPlot::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (!mouseAllowed())
        return;
    const QPointF at = toUser(event->position());
    m_views.press(buttonOf(event->button()), float(at.x()), float(at.y()));
}

void StepPlot::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    const QPointF at = toUser(event->position());
    if (!m_stepResponse.isEmpty())
        emit pointerAt(at.x(), at.y());
    if (!mouseAllowed())
        return;
    m_views.move(heldButtons(event->buttons()), float(at.x()), float(at.y()));
}

void StepPlot::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (!mouseAllowed())
        return;
    const QPointF at = toUser(event->position());
    m_views.release(buttonOf(event->button()), float(at.x()), float(at.y()));
}

void StepPlot::leaveEvent(QEvent *event)
{
    emit pointerLeft();
    QWidget::leaveEvent(event);
}
