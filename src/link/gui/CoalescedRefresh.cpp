/*
 * A single-shot timer batches refresh requests: the first one starts it, and later ones before it
 * fires add nothing.
 */
#include "link/gui/CoalescedRefresh.h"

CoalescedRefresh::CoalescedRefresh(std::function<void()> refresh, QObject *parent, int intervalMs)
    : QObject(parent)
    , m_refresh(std::move(refresh))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { m_refresh(); });
}

void CoalescedRefresh::request()
{
    if (!m_timer.isActive())
        m_timer.start();
}

void CoalescedRefresh::flush()
{
    // With nothing pending, there is nothing to run early.
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    m_refresh();
}
