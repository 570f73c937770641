#include "link/SteadyClock.h"

#include <QCoroTimer>
#include <QTimer>

SteadyClock::SteadyClock()
{
    m_timer.start();
}

qint64 SteadyClock::nowMs() const
{
    return m_timer.elapsed();
}

QCoro::Task<> SteadyClock::sleepFor(int ms)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(qMax(ms, 1));
    co_await timer;
}
