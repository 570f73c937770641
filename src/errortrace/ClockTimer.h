#pragma once

#include <QCoroTask>
#include <QObject>

class Clock;

// A repeating timer that runs on the drive link's clock, so its ticks and the
// waits of the exchanges share one time base (and tests drive both in virtual
// time). Between ticks it only sleeps.
class ClockTimer : public QObject {
    Q_OBJECT
public:
    explicit ClockTimer(Clock &clock, QObject *parent = nullptr);

    // Starts or restarts the timer: the first tick comes intervalMs from now.
    void start(int intervalMs);
    void stop();
    bool isActive() const { return m_active; }
    int interval() const { return m_intervalMs; }

signals:
    void timeout();

private:
    QCoro::Task<> run(quint64 generation);

    Clock &m_clock;
    int m_intervalMs = 0;
    bool m_active = false;
    quint64 m_generation = 0; // a restart or stop retires the running loop
};
