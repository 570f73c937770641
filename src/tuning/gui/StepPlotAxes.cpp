#include "tuning/gui/StepPlotAxes.h"

#include "shell/DocumentedFonts.h"
#include "tuning/PlotAxisTicks.h"
#include "tuning/gui/StepPlot.h"

#include <QPainter>

#include <algorithm>

namespace {
const QColor tickColor {80, 80, 80};
const QColor textColor {40, 40, 40};
constexpr int labelGap = 8; // pixels between neighbouring tick texts
// Current ticks at least this far apart, so their numbers do not depend on the font.
constexpr int currentSpacing = 24;
} // namespace

StepPlotAxes::StepPlotAxes(StepPlot *plot, QWidget *parent)
    : QWidget(parent)
    , m_plot(plot)
{
    setObjectName(QStringLiteral("plotAxes"));
    setAccessibleName(tr("Plot axes"));
    setFont(DocumentedFonts::sansSerif(8));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(plot, &StepPlot::drawn, this, [this] { update(); });
    follow();
    lower();
}

void StepPlotAxes::follow()
{
    if (!m_plot)
        return;
    const QRect plot = m_plot->geometry();
    setGeometry(plot.left() - leftMargin, plot.top() - topMargin, plot.width() + leftMargin + 2,
                plot.height() + topMargin + bottomMargin);
}

QRect StepPlotAxes::plotRect() const
{
    return QRect(QPoint(leftMargin, topMargin), m_plot ? m_plot->size() : QSize());
}

QList<StepPlotAxes::Label> StepPlotAxes::layoutLabels() const
{
    QList<Label> labels;
    const QFontMetrics metrics = fontMetrics();
    const int textHeight = metrics.height();
    const QRect plot = plotRect();

    const QString currentTitle = tr("current (A)");
    const QRect currentTitlePlace(0, 0, metrics.horizontalAdvance(currentTitle), textHeight);
    labels.append({currentTitle, currentTitlePlace});
    const QString timeTitle = PlotTimeAxis::title();
    labels.append({timeTitle, QRect(0, plot.bottom() + 2, metrics.horizontalAdvance(timeTitle), textHeight)});
    if (!m_plot || !m_plot->hasDrawn())
        return labels;
    const PlotView::View view = m_plot->drawnView();
    if (view.viewWidth == 0 || view.viewHeight == 0)
        return labels;

    // Current: right-aligned beside its tick, kept clear of the title above.
    const double top = view.viewTop;
    const double bottom = view.bottom();
    const PlotAxisTicks current = PlotAxisTicks::along(bottom, top, plot.height(), std::max(textHeight + 4, currentSpacing));
    const int labelRight = leftMargin - tickLength - 2;
    int lastTop = height();
    for (const PlotAxisTicks::Tick &tick : current.ticks) {
        const double y = plot.top() + (top - tick.value) / (top - bottom) * plot.height();
        QRect place(0, int(y) - textHeight / 2, labelRight, textHeight);
        // The end values move inwards by up to half a line, clear of the titles in the corners.
        if (place.top() < currentTitlePlace.bottom() + 1)
            place.moveTop(currentTitlePlace.bottom() + 1);
        if (place.bottom() > plot.bottom() + 1)
            place.moveBottom(plot.bottom() + 1);
        if (place.bottom() >= lastTop)
            continue; // a neighbour moved into its place
        labels.append({tick.text, place, Axis::Current, int(y)});
        lastTop = place.top();
    }

    // Time: centred under its tick, kept within the axes and apart from its neighbours.
    const std::optional<double> period = m_plot->samplePeriodMs();
    const double left = view.viewLeft;
    const double right = view.right();
    const QString widest = PlotTimeAxis::tickText(right, 0, period, 3);
    const PlotAxisTicks time = PlotAxisTicks::along(left, right, plot.width(),
                                                    metrics.horizontalAdvance(widest) + labelGap);
    const int msDecimals = period ? PlotTimeAxis::msDecimals(time.step, *period) : 0;
    int lastRight = labels[1].place.right() + labelGap;
    for (const PlotAxisTicks::Tick &tick : time.ticks) {
        const QString text = PlotTimeAxis::tickText(tick.value, time.decimals, period, msDecimals);
        const int textWidth = metrics.horizontalAdvance(text);
        const double x = plot.left() + (tick.value - left) / (right - left) * plot.width();
        QRect place(int(x) - textWidth / 2, plot.bottom() + 2, textWidth, textHeight);
        if (place.right() > width() - 1)
            place.moveRight(width() - 1);
        // Moved aside by up to half its width the text still stands over its tick.
        if (place.left() < lastRight && lastRight - place.left() <= textWidth / 2)
            place.moveLeft(lastRight);
        if (place.left() < lastRight || place.right() > width() - 1)
            continue;
        labels.append({text, place, Axis::Time, int(x)});
        lastRight = place.right() + labelGap;
    }
    return labels;
}

void StepPlotAxes::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_labels = layoutLabels();
    const QRect plot = plotRect();
    {
        painter.setPen(tickColor);
        // A tick on the plot's edge from outside for every numbered value.
        for (const Label &label : std::as_const(m_labels)) {
            if (label.axis == Axis::Time)
                painter.drawLine(label.tickAt, plot.bottom() + 1, label.tickAt, plot.bottom() + tickLength);
            else if (label.axis == Axis::Current)
                painter.drawLine(plot.left() - tickLength, label.tickAt, plot.left() - 1, label.tickAt);
        }
    }
    painter.setPen(textColor);
    QStringList current;
    QStringList time;
    for (const Label &label : std::as_const(m_labels)) {
        const Qt::Alignment align = label.axis == Axis::Time ? Qt::AlignCenter : Qt::AlignRight | Qt::AlignVCenter;
        painter.drawText(label.place, align, label.text);
        if (label.axis == Axis::Current)
            current << label.text;
        else if (label.axis == Axis::Time)
            time << label.text;
    }
    // Assistive technology reads what the axes show, not only their name.
    const QString description = tr("current %1 A; sample %2").arg(current.join(QStringLiteral(", ")), time.join(QStringLiteral(", ")));
    if (description != accessibleDescription())
        setAccessibleDescription(description);
}
