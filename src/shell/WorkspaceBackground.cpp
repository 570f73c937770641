/*
 * Keeps the MDI area's background in step with its viewport. The constructor sets the plain colour
 * and watches the viewport, load keeps the picture at its own size, and each viewport resize
 * scales that original afresh, so repeated resizes never compound scaling losses.
 */
#include "shell/WorkspaceBackground.h"

#include <QEvent>
#include <QMdiArea>
#include <QPixmap>

WorkspaceBackground::WorkspaceBackground(QMdiArea *area)
    : QObject(area)
    , m_area(area)
    , m_clientArea(area->viewport())
{
    m_area->setBackground(plainColour());
    m_clientArea->installEventFilter(this);
}

QColor WorkspaceBackground::plainColour()
{
    return QColor(0x3E, 0x4C, 0x5E);
}

bool WorkspaceBackground::load(const QString &file)
{
    // A failed load also drops any earlier picture, because m_picture is replaced before the
    // check.
    m_picture = QImage(file);
    if (m_picture.isNull()) {
        m_area->setBackground(plainColour());
        return false;
    }
    fitToClientArea();
    return true;
}

bool WorkspaceBackground::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && watched == m_clientArea)
        fitToClientArea();
    return QObject::eventFilter(watched, event);
}

void WorkspaceBackground::fitToClientArea()
{
    if (!m_clientArea)
        return;
    const QSize size = m_clientArea->size();
    if (m_picture.isNull() || size.width() <= 0 || size.height() <= 0)
        return;
    // Aspect ratio is ignored: a 1000 by 500 picture in an 800 by 600 area is stretched to exactly
    // 800 by 600.
    const QImage stretched = m_picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_area->setBackground(QPixmap::fromImage(stretched));
}
