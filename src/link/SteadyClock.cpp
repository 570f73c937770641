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

qint64 SteadyClock::nowUs() const
{
    return m_timer.nsecsElapsed() / 1000;
}

QCoro::Task<> SteadyClock::sleepFor(int ms)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(qMax(ms, 1));
    co_await timer;
}
