/*
 * Arms a Linux timerfd watched by a QSocketNotifier, so expiry comes through the event loop at
 * microsecond resolution. When no descriptor could be made, or off Linux, a single-shot precise
 * QTimer does the job in whole milliseconds. Both paths end in fired().
 */
#include "PreciseAlarm.h"

#include <QSocketNotifier>

#ifdef Q_OS_LINUX
#include <sys/timerfd.h>
#include <unistd.h>
#endif

PreciseAlarm::PreciseAlarm(QObject *parent)
    : QObject(parent)
{
    m_fallback.setSingleShot(true);
    m_fallback.setTimerType(Qt::PreciseTimer);
    connect(&m_fallback, &QTimer::timeout, this, &PreciseAlarm::fired);
#ifdef Q_OS_LINUX
    m_fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd >= 0) {
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &PreciseAlarm::onReadable);
    }
#endif
}

PreciseAlarm::~PreciseAlarm()
{
    delete m_notifier;
#ifdef Q_OS_LINUX
    if (m_fd >= 0)
        ::close(m_fd);
#endif
}

void PreciseAlarm::startIn(qint64 microseconds)
{
#ifdef Q_OS_LINUX
    if (m_fd >= 0) {
        itimerspec setting {};
        // A zero it_value would disarm the timer, hence at least 1 us. For example, 2500 us gives
        // tv_sec 0 and tv_nsec 2500000.
        const qint64 ns = qMax<qint64>(microseconds, 1) * 1000;
        setting.it_value.tv_sec = ns / 1000000000;
        setting.it_value.tv_nsec = ns % 1000000000;
        timerfd_settime(m_fd, 0, &setting, nullptr);
        return;
    }
#endif
    // Rounds up so the alarm never fires early: 1500 us becomes 2 ms.
    m_fallback.start(int(qMax<qint64>(0, (microseconds + 999) / 1000)));
}

void PreciseAlarm::stop()
{
#ifdef Q_OS_LINUX
    if (m_fd >= 0) {
        itimerspec setting {};
        // An all-zero setting disarms the timer.
        timerfd_settime(m_fd, 0, &setting, nullptr);
    }
#endif
    m_fallback.stop();
}

void PreciseAlarm::onReadable()
{
#ifdef Q_OS_LINUX
    quint64 expirations = 0;
    // Reading the expiration count clears readiness so the notifier stops reporting; a failed read
    // emits nothing.
    if (::read(m_fd, &expirations, sizeof expirations) <= 0)
        return;
#endif
    emit fired();
}
