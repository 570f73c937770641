/*
 * Gives a window the desktop background colour, and creates child labels with a given point size,
 * weight and text colour that can be selected with the mouse.
 */
#include "shell/InfoWindowStyle.h"

#include <QLabel>
#include <QPalette>

void InfoWindowStyle::paintDesktop(QWidget *window)
{
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, desktop);
    window->setPalette(palette);
    // Without auto-fill, the palette's Window colour is not painted behind the widget.
    window->setAutoFillBackground(true);
}

QLabel *InfoWindowStyle::makeLabel(QWidget *window, const QString &objectName, const QString &text,
                                   const QColor &colour, int pointSize, bool bold)
{
    auto *label = new QLabel(text, window);
    label->setObjectName(objectName);
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}
