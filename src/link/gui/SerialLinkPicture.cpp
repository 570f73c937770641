/*
 * Paints the decorative link picture on a fixed 330 by 88 grid, scaled to whatever pixmap size is
 * asked for. The picture has a gradient background, a connector at the left, a cable curve and a
 * drive box at the right. Both helpers draw in grid units on the painter that serialLinkPicture
 * has already scaled.
 */
#include "link/gui/SerialLinkPicture.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {
// Drawn on a 330 x 88 grid and scaled to the size asked for.
constexpr double gridWidth = 330.0;
constexpr double gridHeight = 88.0;

// A trapezoid 44 units wide at the top and 34 at the bottom, 24 high, with its top-left corner at
// the given point.
void drawConnector(QPainter &p, QPointF at)
{
    QPainterPath shell;
    shell.moveTo(at + QPointF(0, 0));
    shell.lineTo(at + QPointF(44, 0));
    shell.lineTo(at + QPointF(39, 24));
    shell.lineTo(at + QPointF(5, 24));
    shell.closeSubpath();
    QLinearGradient metal(at, at + QPointF(0, 24));
    metal.setColorAt(0, QColor(0xDD, 0xE6, 0xEF));
    metal.setColorAt(1, QColor(0x8A, 0x9B, 0xAD));
    p.setPen(QPen(QColor(0x1E, 0x2A, 0x38), 1.4));
    p.setBrush(metal);
    p.drawPath(shell);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1E, 0x2A, 0x38));
    // Two staggered rows of pins: five upper ones from x 9 to 35, and four lower ones shifted by
    // 3.2 so they sit between them.
    for (int i = 0; i < 5; ++i)
        p.drawEllipse(at + QPointF(9 + i * 6.5, 8), 2.0, 2.0);
    for (int i = 0; i < 4; ++i)
        p.drawEllipse(at + QPointF(12.2 + i * 6.5, 16), 2.0, 2.0);
}

void drawDrive(QPainter &p, QRectF box)
{
    QLinearGradient body(box.topLeft(), box.bottomLeft());
    body.setColorAt(0, QColor(0x3A, 0x4A, 0x5C));
    body.setColorAt(1, QColor(0x22, 0x2D, 0x3A));
    p.setPen(QPen(QColor(0x10, 0x18, 0x22), 1.4));
    p.setBrush(body);
    p.drawRoundedRect(box, 4, 4);
    p.setPen(QPen(QColor(0x55, 0x66, 0x78), 1.0));
    for (int i = 0; i < 6; ++i) {
        const double y = box.top() + 10 + i * 5;
        p.drawLine(QPointF(box.left() + 8, y), QPointF(box.left() + 30, y));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x4C, 0xE0, 0x7F));
    p.drawEllipse(QPointF(box.right() - 12, box.top() + 12), 3.2, 3.2);
    p.setBrush(QColor(0xF2, 0xA9, 0x1B));
    p.drawEllipse(QPointF(box.right() - 12, box.top() + 22), 3.2, 3.2);
    QFont font;
    font.setPixelSize(9);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(0xC8, 0xD6, 0xE4));
    p.drawText(QRectF(box.left(), box.bottom() - 16, box.width(), 12), Qt::AlignCenter, QStringLiteral("TK730"));
}
} // namespace

QPixmap serialLinkPicture(QSize size)
{
    QPixmap pixmap(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The scale need not be uniform: a 660 x 176 pixmap gives a factor of 2 on both axes, while
    // other aspect ratios stretch the drawing.
    p.scale(size.width() / gridWidth, size.height() / gridHeight);

    QLinearGradient sky(0, 0, gridWidth, gridHeight);
    sky.setColorAt(0, QColor(0x24, 0x3B, 0x55));
    sky.setColorAt(1, QColor(0x4A, 0x72, 0x9A));
    // This fill covers every pixel, since a new pixmap's contents are undefined until painted.
    p.fillRect(QRectF(0, 0, gridWidth, gridHeight), sky);

    drawConnector(p, QPointF(24, 30));

    // The cable runs from the connector's right edge at mid-height (68, 42) to just left of the
    // drive box at x 232.
    QPainterPath cable;
    cable.moveTo(68, 42);
    cable.cubicTo(120, 10, 170, 78, 230, 44);
    p.setPen(QPen(QColor(0x12, 0x1A, 0x24), 5.0, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(cable);
    // A thin dashed line over the thick dark stroke gives the cable its highlight.
    p.setPen(QPen(QColor(0x9F, 0xC3, 0xE6), 1.2, Qt::DashLine, Qt::RoundCap));
    p.drawPath(cable);

    drawDrive(p, QRectF(232, 14, 72, 62));
    return pixmap;
}
