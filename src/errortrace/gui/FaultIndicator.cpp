/*
 * Paints one grid cell as a circle filled red or green, and keeps its accessible name and tooltip
 * in step with that fill; the fill colour itself is the recorded state.
 */
#include "errortrace/gui/FaultIndicator.h"

#include "errortrace/ErrorTraceTexts.h"
#include "errortrace/FaultKind.h"

#include <QPainter>

const QColor FaultIndicator::recordedColor(0xFF, 0x00, 0x00);
const QColor FaultIndicator::noneColor(0x00, 0xFF, 0x00);

FaultIndicator::FaultIndicator(int number, QWidget *parent)
    : QWidget(parent)
    , m_number(number)
{
    setObjectName(QStringLiteral("Shape1(%1)").arg(number));
    describe();
}

void FaultIndicator::setRecorded(bool recorded)
{
    const QColor fill = recorded ? recordedColor : noneColor;
    // An unchanged state skips both relabelling and repainting.
    if (fill == m_fill)
        return;
    m_fill = fill;
    describe();
    update();
}

void FaultIndicator::describe()
{
    QString text;
    // For example, number 22 is record 1, row 6, TrackingError, which gives "Record 1:
    // TrackingError, recorded"; number 21, row 5, gives "Record 1, row 5: not used".
    if (const FaultKindInfo *kind = FaultKinds::atRow(row()))
        text = (isRecorded() ? ErrorTraceTexts::recorded : ErrorTraceTexts::none).arg(record()).arg(kind->name);
    else
        text = ErrorTraceTexts::unusedRow.arg(record()).arg(row());
    setAccessibleName(text);
    setToolTip(text);
}

void FaultIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(m_fill);
    // Inset by half a pixel so the 1-pixel border falls wholly inside the widget.
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}
