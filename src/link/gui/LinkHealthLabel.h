#pragma once

#include <QLabel>

class CoalescedRefresh;
class LinkHealth;

// A few lines of the line's health since the port opened, for the Com Config
// window; every figure is in its tooltip and accessible description. The
// text turns dark orange while retries pass 1 % of the last 100 exchanges.
// Its context menu's "Reset figures" starts them afresh. The figures are
// brought up to date a few times a second, not at every attempt.
class LinkHealthLabel final : public QLabel {
    Q_OBJECT
public:
    explicit LinkHealthLabel(LinkHealth &health, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    void refresh();

    LinkHealth &m_health;
    QPalette m_normalPalette;
    CoalescedRefresh *m_refresh;
};
