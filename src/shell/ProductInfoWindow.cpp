/*
 * Builds the product information window as one column of labels: the product title from MakerInfo,
 * then a fixed model line, a fixed date line and the maker's web address. Its position, margins
 * and spacing are given in twips and converted to pixels.
 */
#include "shell/ProductInfoWindow.h"

#include "shell/InfoWindowStyle.h"
#include "shell/MakerInfo.h"
#include "shell/Twips.h"

#include <QLabel>
#include <QVBoxLayout>

ProductInfoWindow::ProductInfoWindow(QWidget *parent)
    : QWidget(parent)
{
    using namespace InfoWindowStyle;
    setObjectName(QStringLiteral("Dialog"));
    setWindowTitle(QStringLiteral("Product Information"));
    paintDesktop(this);
    move(twipsPoint(4000, 1480));

    auto *layout = new QVBoxLayout(this);
    // Margins of 360 and 240 twips come to 24 and 16 pixels, and spacing of 60 twips comes to 4
    // pixels.
    layout->setContentsMargins(twips(360), twips(240), twips(240), twips(240));
    layout->setSpacing(twips(60));
    layout->addWidget(makeLabel(this, QStringLiteral("Label1"), MakerInfo::productTitle, titleRed, 24, true));
    // 120 twips add 8 pixels below the title.
    layout->addSpacing(twips(120));
    layout->addWidget(makeLabel(this, QStringLiteral("Label2"), QStringLiteral("Model :TK730"), lightCyan, 12, false));
    layout->addWidget(makeLabel(this, QStringLiteral("Label3"), QStringLiteral("Date : 2010.10.07"), lightCyan, 12, false));
    layout->addWidget(makeLabel(this, QStringLiteral("Label4"), MakerInfo::webAddress, lightCyan, 12, false));
    // The stretch takes up any spare height, so the labels stay at the top when the window is
    // taller than they need.
    layout->addStretch();

    // The documented size, grown where this system's fonts need more room
    // so that no text is cut off.
    resize(twipsSize(6315, 2655).expandedTo(sizeHint()));
}
