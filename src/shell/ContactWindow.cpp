/*
 * Builds an information window with a red company-name title above captioned contact lines in
 * light cyan, laid out on a two-column grid measured in twips. The window places itself at fixed
 * twip coordinates and keeps its documented size unless its fonts need more room.
 */
#include "shell/ContactWindow.h"

#include "shell/InfoWindowStyle.h"
#include "shell/MakerInfo.h"
#include "shell/Twips.h"

#include <QGridLayout>
#include <QLabel>

ContactWindow::ContactWindow(QWidget *parent)
    : QWidget(parent)
{
    using namespace InfoWindowStyle;
    setObjectName(QStringLiteral("Info"));
    setWindowTitle(QStringLiteral("Contact Us"));
    paintDesktop(this);
    move(twipsPoint(4000, 1480));

    // Caption and value of each line; the postal address takes two lines.
    const QList<QPair<QString, QString>> lines {
        {QStringLiteral("Tel:"), MakerInfo::telephone},
        {QStringLiteral("Fax:"), MakerInfo::fax},
        {QStringLiteral("Web:"), MakerInfo::webAddress},
        {QStringLiteral("Addr:"), MakerInfo::addressLine1},
        {QString(), MakerInfo::addressLine2},
        {QStringLiteral("Postcode:"), MakerInfo::postcode},
    };

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(twips(240), twips(180), twips(180), twips(180));
    layout->setHorizontalSpacing(twips(90));
    layout->setVerticalSpacing(twips(30));
    // The title spans both columns of row 0, and row 1 stays empty as a spacer with a minimum
    // height.
    layout->addWidget(makeLabel(this, QStringLiteral("Label1"), MakerInfo::companyName, titleRed, 14, true), 0, 0, 1, 2);
    layout->setRowMinimumHeight(1, twips(90));
    // Labels are numbered from Label2 in creation order; the empty-captioned second address line
    // takes only one number, so the six lines yield Label2 to Label12.
    int number = 2;
    for (int row = 0; row < lines.size(); ++row) {
        const auto &[caption, value] = lines[row];
        if (!caption.isEmpty())
            layout->addWidget(makeLabel(this, QStringLiteral("Label%1").arg(number++), caption, lightCyan, 12, true), row + 2, 0);
        layout->addWidget(makeLabel(this, QStringLiteral("Label%1").arg(number++), value, lightCyan, 12, true), row + 2, 1);
    }
    layout->setColumnStretch(1, 1);
    // Rows 2 to 7 hold the lines; stretching row 8 keeps them packed at the top, and stretching
    // column 1 gives any extra width to the values.
    layout->setRowStretch(lines.size() + 2, 1);

    // The documented size, grown where this system's fonts need more room
    // so that no text is cut off.
    resize(twipsSize(5625, 3435).expandedTo(sizeHint()));
}
