/*
 * Watches LinkHealth for the status-bar panel it is parented to. Each change reruns the amber
 * check at once and schedules the tooltip through CoalescedRefresh. An event filter on the panel
 * flushes that refresh just before a tooltip appears, and the panel's text is never touched.
 */
#include "link/gui/LinkStatusMark.h"

#include "link/LinkFiguresText.h"
#include "link/LinkHealth.h"
#include "link/gui/CoalescedRefresh.h"

#include <QEvent>
#include <QLabel>

const QColor LinkStatusMark::highRetriesColor(255, 191, 64);

LinkStatusMark::LinkStatusMark(QLabel *panel, LinkHealth &health)
    : QObject(panel)
    , m_panel(panel)
    , m_health(health)
    , m_normalPalette(panel->palette())
    , m_normalAutoFill(panel->autoFillBackground())
    , m_toolTip(new CoalescedRefresh([this] { refreshToolTip(); }, this))
{
    connect(&m_health, &LinkHealth::changed, this, [this] {
        refreshMark();
        m_toolTip->request();
    });
    m_panel->installEventFilter(this);
    refreshMark();
    refreshToolTip();
}

bool LinkStatusMark::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_panel && event->type() == QEvent::ToolTip)
        m_toolTip->flush();
    return QObject::eventFilter(watched, event);
}

void LinkStatusMark::refreshToolTip()
{
    m_panel->setToolTip(LinkFiguresText::lines(m_health.figures()).join(QLatin1Char('\n')));
}

void LinkStatusMark::refreshMark()
{
    const bool high = m_health.retriesHigh();
    // Only a change of verdict touches the panel; the same verdict twice returns early.
    if (high == m_marked)
        return;
    m_marked = high;
    QPalette palette = m_normalPalette;
    if (high)
        palette.setColor(QPalette::Window, highRetriesColor);
    m_panel->setPalette(palette);
    // Autofill is forced on only while amber, since a palette's Window colour shows only with
    // autofill; otherwise the panel's own setting returns.
    m_panel->setAutoFillBackground(high || m_normalAutoFill);
}
