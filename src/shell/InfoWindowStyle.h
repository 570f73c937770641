#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

// The look shared by the product information and contact windows: coloured
// text on the desktop colour.
namespace InfoWindowStyle {
inline const QColor desktop(0x1C, 0x2A, 0x3C);
inline const QColor titleRed(0xFF, 0x00, 0x00);
inline const QColor lightCyan(0xC0, 0xFF, 0xFF); // &H00FFFFC0& (blue, green, red)

void paintDesktop(QWidget *window);
QLabel *makeLabel(QWidget *window, const QString &objectName, const QString &text, const QColor &colour,
                  int pointSize, bool bold);
} // namespace InfoWindowStyle
