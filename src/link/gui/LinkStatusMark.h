#pragma once

#include <QObject>
#include <QPalette>

class CoalescedRefresh;
class LinkHealth;
class QLabel;

// Puts the line's health on the link-status panel of the status bar without
// touching its text: every figure in its tooltip, and an amber background
// while retries pass 1 % of the last 100 exchanges, long before the first
// give-up. The amber follows every change; the tooltip's figures are
// brought up to date a few times a second, and always before it shows.
class LinkStatusMark final : public QObject {
    Q_OBJECT
public:
    LinkStatusMark(QLabel *panel, LinkHealth &health);

    static const QColor highRetriesColor;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshMark();
    void refreshToolTip();

    QLabel *m_panel;
    LinkHealth &m_health;
    QPalette m_normalPalette;
    bool m_normalAutoFill = false;
    bool m_marked = false;
    CoalescedRefresh *m_toolTip;
};
