/*
 * Shows LinkHealth's figures as a short summary, each line cut to the label's width, with every
 * line in the tooltip and the accessible description. Changes that LinkHealth signals are batched
 * through CoalescedRefresh while the label is visible. Showing the label, or asking for its
 * tooltip, brings the text up to date at once. A context-menu action restarts the figures.
 */
#include "link/gui/LinkHealthLabel.h"

#include "link/LinkFiguresText.h"
#include "link/LinkHealth.h"
#include "link/gui/CoalescedRefresh.h"

#include <QAction>

LinkHealthLabel::LinkHealthLabel(LinkHealth &health, QWidget *parent)
    : QLabel(parent)
    , m_health(health)
    , m_refresh(new CoalescedRefresh([this] { refresh(); }, this))
{
    setObjectName(QStringLiteral("linkHealth"));
    setAccessibleName(tr("Line health since the port opened"));
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWordWrap(false);
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    setFont(small);
    // Each refresh starts from this palette, so the orange goes away once retries drop.
    m_normalPalette = palette();
    // Figures afresh, e.g. after the cable was changed; the port stays open.
    auto *reset = new QAction(tr("Reset figures"), this);
    reset->setObjectName(QStringLiteral("resetLinkFigures"));
    connect(reset, &QAction::triggered, this, [this] { m_health.restart(); });
    addAction(reset);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(&m_health, &LinkHealth::changed, this, [this] {
        // A hidden label skips the request and catches up in showEvent when it appears.
        if (isVisible())
            m_refresh->request();
    });
    refresh();
}

void LinkHealthLabel::showEvent(QShowEvent *event)
{
    refresh();
    QLabel::showEvent(event);
}

bool LinkHealthLabel::event(QEvent *event)
{
    // A pending refresh runs before QLabel shows the tooltip, so the tooltip never shows stale
    // figures.
    if (event->type() == QEvent::ToolTip)
        m_refresh->flush();
    return QLabel::event(event);
}

void LinkHealthLabel::refresh()
{
    const LinkFigures figures = m_health.figures();
    QStringList shown;
    for (const QString &line : LinkFiguresText::summary(figures))
        shown << fontMetrics().elidedText(line, Qt::ElideRight, width());
    setText(shown.join(QLatin1Char('\n')));
    const QString all = LinkFiguresText::lines(figures).join(QLatin1Char('\n'));
    setToolTip(all);
    setAccessibleDescription(all);
    QPalette shownPalette = m_normalPalette;
    if (figures.retriesHigh())
        shownPalette.setColor(QPalette::WindowText, QColor(192, 80, 0));
    setPalette(shownPalette);
}
