#include "link/gui/LinkStatusMark.h"

#include "link/LinkFiguresText.h"
#include "link/LinkHealth.h"

#include <QLabel>

const QColor LinkStatusMark::highRetriesColor(255, 191, 64);

LinkStatusMark::LinkStatusMark(QLabel *panel, LinkHealth &health)
    : QObject(panel)
    , m_panel(panel)
    , m_health(health)
    , m_normalPalette(panel->palette())
    , m_normalAutoFill(panel->autoFillBackground())
{
    connect(&m_health, &LinkHealth::changed, this, &LinkStatusMark::refresh);
    refresh();
}

void LinkStatusMark::refresh()
{
    const LinkFigures figures = m_health.figures();
    m_panel->setToolTip(LinkFiguresText::lines(figures).join(QLatin1Char('\n')));
    const bool high = figures.retriesHigh();
    if (high == m_marked)
        return;
    m_marked = high;
    QPalette palette = m_normalPalette;
    if (high)
        palette.setColor(QPalette::Window, highRetriesColor);
    m_panel->setPalette(palette);
    m_panel->setAutoFillBackground(high || m_normalAutoFill);
}
