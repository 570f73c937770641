/*
 * Draws the toolbar pictures with QPainter instead of loading image files. Each picture is a
 * function that paints on a 32-unit grid, and render scales the painter so the grid fills a
 * transparent square of the requested size. forButton gathers five rendered sizes into one QIcon.
 */
#include "shell/ToolbarPictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>

namespace {
// Every picture is drawn on a 32 x 32 grid and rendered at several sizes.
constexpr double grid = 32.0;

// The shared palette; every picture draws at least one of its outlines in ink.
const QColor ink(0x24, 0x33, 0x45);
const QColor steel(0x4F, 0x7C, 0xAC);
const QColor steelLight(0xA9, 0xC8, 0xE8);
const QColor signal(0x2E, 0x9E, 0x5B);
const QColor amber(0xF2, 0xA9, 0x1B);
const QColor alarm(0xD1, 0x3B, 0x2F);
const QColor paper(0xFA, 0xFB, 0xFD);

// Round caps and joins round the stroke ends and corners. Widths are in grid units, so 1.6 units
// become 0.8 pixel at 16 pixels and 3.2 pixels at 64.
QPen outline(const QColor &colour, double width = 1.6)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QLinearGradient verticalFill(const QColor &top, const QColor &bottom, double y0, double y1)
{
    // The gradient runs straight down from y0 to y1 in grid units, with the top colour at y0 and
    // the bottom colour at y1.
    QLinearGradient gradient(0, y0, 0, y1);
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    return gradient;
}

// A D-sub serial connector with its pins.
void drawSerialPort(QPainter &p)
{
    // The shell is a trapezoid, 24 units wide at the top and 18 at the bottom.
    QPainterPath shell;
    shell.moveTo(4, 9);
    shell.lineTo(28, 9);
    shell.lineTo(25, 23);
    shell.lineTo(7, 23);
    shell.closeSubpath();
    p.setPen(outline(ink));
    p.setBrush(verticalFill(steelLight, steel, 9, 23));
    p.drawPath(shell);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // Five pins run along the upper row from x 8.5 to 23.5, and four along the lower row from 10.4
    // to 21.65, offset by about half a pitch.
    for (int i = 0; i < 5; ++i)
        p.drawEllipse(QPointF(8.5 + i * 3.75, 13.5), 1.3, 1.3);
    for (int i = 0; i < 4; ++i)
        p.drawEllipse(QPointF(10.4 + i * 3.75, 18.5), 1.3, 1.3);
    p.setPen(outline(ink, 1.2));
    p.setBrush(paper);
    // The two screw posts sit just outside the shell on its middle line at y 16.
    p.drawEllipse(QPointF(2.5, 16), 1.8, 1.8);
    p.drawEllipse(QPointF(29.5, 16), 1.8, 1.8);
}

// A parameter sheet with a pen writing on it.
void drawParameterSheet(QPainter &p)
{
    p.setPen(outline(ink));
    p.setBrush(paper);
    p.drawRoundedRect(QRectF(5, 3, 18, 25), 2, 2);
    p.setPen(outline(steel, 1.4));
    // Five rows, 4 units apart from y 8 to 24, each made of two short strokes side by side.
    for (int row = 0; row < 5; ++row) {
        const double y = 8 + row * 4;
        p.drawLine(QPointF(8, y), QPointF(13, y));
        p.drawLine(QPointF(15, y), QPointF(20, y));
    }
    p.save();
    // The pen is drawn in a frame moved to 22,20 and turned 45 degrees, so its body runs from -11
    // to 2 along the turned axis and its tip reaches 6; save and restore keep the turn from
    // reaching later drawing.
    p.translate(22, 20);
    p.rotate(45);
    p.setPen(outline(ink, 1.2));
    p.setBrush(amber);
    p.drawRect(QRectF(-2.2, -11, 4.4, 13));
    QPainterPath tip;
    tip.moveTo(-2.2, 2);
    tip.lineTo(2.2, 2);
    tip.lineTo(0, 6);
    tip.closeSubpath();
    p.setBrush(paper);
    p.drawPath(tip);
    p.restore();
}

// A current step response over its reference on a small scope screen.
void drawStepResponse(QPainter &p)
{
    p.setPen(outline(ink));
    p.setBrush(verticalFill(QColor(0x1B, 0x26, 0x33), QColor(0x2C, 0x3E, 0x52), 4, 28));
    p.drawRoundedRect(QRectF(3, 4, 26, 24), 3, 3);
    // The dotted line at y 12 is the reference level that the response settles on.
    p.setPen(QPen(steelLight, 1, Qt::DotLine));
    p.drawLine(QPointF(6, 12), QPointF(26, 12));
    QPainterPath response;
    // The trace sits at y 24 until x 10, rises above the reference, swings back just under it, and
    // settles at y 12 by x 26.
    response.moveTo(6, 24);
    response.lineTo(10, 24);
    response.cubicTo(11, 8, 14, 9, 16, 13);
    response.cubicTo(18, 15, 20, 11.5, 26, 12);
    p.setPen(outline(QColor(0x6F, 0xE3, 0x9A), 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawPath(response);
}

// A gear.
void drawGear(QPainter &p)
{
    const QPointF centre(16, 16);
    QPainterPath gear;
    // The outline has 16 flats: even steps at radius 13 are tooth tips and odd steps at 9.5 are
    // the roots between them.
    const int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        // Steps are pi/8, or 22.5 degrees, apart, so the eight tips lie 45 degrees apart.
        const double angle = i * M_PI / teeth;
        const double radius = (i % 2 == 0) ? 13.0 : 9.5;
        // Each flat spans 0.45 of a step on either side of its angle, and the lines joining one
        // flat's end to the next flat's start form the tooth flanks.
        const double halfWidth = M_PI / teeth * 0.45;
        const QPointF a = centre + QPointF(radius * qCos(angle - halfWidth), radius * qSin(angle - halfWidth));
        const QPointF b = centre + QPointF(radius * qCos(angle + halfWidth), radius * qSin(angle + halfWidth));
        if (i == 0)
            gear.moveTo(a);
        else
            gear.lineTo(a);
        gear.lineTo(b);
    }
    gear.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(centre, 4.2, 4.2);
    p.setPen(outline(ink, 1.3));
    p.setBrush(verticalFill(steelLight, steel, 3, 29));
    // Subtracting the hole path leaves a real opening, so whatever lies behind the icon shows
    // through the centre.
    p.drawPath(gear.subtracted(hole));
}

// A warning sign over a short fault record.
void drawErrorTrace(QPainter &p)
{
    p.setPen(outline(ink, 1.2));
    p.setBrush(paper);
    p.drawRoundedRect(QRectF(3, 18, 26, 10), 2, 2);
    p.setPen(Qt::NoPen);
    // Six marks spaced 3.6 units apart from x 7, with the third and fifth in the alarm colour.
    const QColor marks[] = {signal, signal, alarm, signal, alarm, signal};
    for (int i = 0; i < 6; ++i) {
        p.setBrush(marks[i]);
        p.drawEllipse(QPointF(7 + i * 3.6, 23), 1.4, 1.4);
    }
    QPainterPath triangle;
    triangle.moveTo(16, 2);
    triangle.lineTo(27, 17);
    triangle.lineTo(5, 17);
    triangle.closeSubpath();
    p.setPen(outline(ink, 1.3));
    p.setBrush(amber);
    p.drawPath(triangle);
    // The exclamation mark is drawn with the pen alone: a thick stroke from y 7 to 11.5, and a
    // point at 14.4 that the round cap turns into a dot.
    p.setPen(outline(ink, 2.2));
    p.drawLine(QPointF(16, 7), QPointF(16, 11.5));
    p.drawPoint(QPointF(16, 14.4));
}

// An envelope with a telephone handset.
void drawContact(QPainter &p)
{
    p.setPen(outline(ink));
    p.setBrush(paper);
    p.drawRoundedRect(QRectF(3, 8, 22, 16), 2, 2);
    p.setBrush(Qt::NoBrush);
    // The flap is an open polyline from the top corners down to the middle at y 17, so no fill
    // closes it.
    p.drawPolyline(QPolygonF({QPointF(3.5, 9), QPointF(14, 17), QPointF(24.5, 9)}));
    p.setPen(outline(ink, 1.2));
    p.setBrush(signal);
    // The badge, radius 7 around 24,22, overlaps the envelope's lower right corner.
    p.drawEllipse(QPointF(24, 22), 7, 7);
    QPainterPath handset;
    handset.moveTo(20.5, 19.5);
    handset.quadTo(21, 24.5, 26.5, 25.5);
    // The handset is a single thick curve in the paper colour, drawn over the badge.
    p.setPen(outline(paper, 2.6));
    p.setBrush(Qt::NoBrush);
    p.drawPath(handset);
}

// The letter i in a circle.
void drawInformation(QPainter &p)
{
    p.setPen(outline(ink, 1.3));
    p.setBrush(verticalFill(QColor(0x6E, 0xA6, 0xDE), QColor(0x2F, 0x62, 0x9C), 3, 29));
    p.drawEllipse(QPointF(16, 16), 13, 13);
    p.setPen(Qt::NoPen);
    // The dot and the stem are filled shapes without a pen, in the paper colour over the gradient.
    p.setBrush(paper);
    p.drawEllipse(QPointF(16, 9.5), 2.1, 2.1);
    p.drawRoundedRect(QRectF(14, 13.5, 4, 11), 1, 1);
}

// A door with an arrow leaving through it.
void drawExit(QPainter &p)
{
    p.setPen(outline(ink));
    p.setBrush(verticalFill(QColor(0xC9, 0x8B, 0x5A), QColor(0x8E, 0x59, 0x32), 3, 29));
    p.drawRect(QRectF(4, 3, 14, 26));
    p.setBrush(paper);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(15, 16), 1.2, 1.2);
    // The door spans x 4 to 18; the arrow starts at x 14 inside it and its head reaches 29, past
    // the door's edge.
    QPainterPath arrow;
    arrow.moveTo(14, 14);
    arrow.lineTo(22, 14);
    arrow.lineTo(22, 10);
    arrow.lineTo(29, 16);
    arrow.lineTo(22, 22);
    arrow.lineTo(22, 18);
    arrow.lineTo(14, 18);
    arrow.closeSubpath();
    p.setPen(outline(ink, 1.2));
    p.setBrush(alarm);
    p.drawPath(arrow);
}

// A button number other than 1 to 8 gives an empty, transparent picture of the requested size.
QPixmap render(int button, int pixels)
{
    QPixmap pixmap(pixels, pixels);
    // A new QPixmap's contents are undefined, so it is cleared to transparent before anything is
    // drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Scaling by pixels/32 lets every drawing keep its grid coordinates: at 24 pixels one unit is
    // 0.75 pixel, and at 64 it is 2 pixels.
    painter.scale(pixels / grid, pixels / grid);
    switch (button) {
    case 1: drawSerialPort(painter); break;
    case 2: drawParameterSheet(painter); break;
    case 3: drawStepResponse(painter); break;
    case 4: drawGear(painter); break;
    case 5: drawErrorTrace(painter); break;
    case 6: drawContact(painter); break;
    case 7: drawInformation(painter); break;
    case 8: drawExit(painter); break;
    default: break;
    }
    return pixmap;
}
} // namespace

QIcon ToolbarPictures::forButton(int button)
{
    QIcon icon;
    // Five sizes from 16 to 64 pixels are rendered; QIcon picks among them for each place the icon
    // is shown.
    for (int pixels : {16, 24, 32, 48, 64})
        icon.addPixmap(render(button, pixels));
    return icon;
}
