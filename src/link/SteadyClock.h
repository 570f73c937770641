#pragma once

#include "link/Clock.h"

#include <QElapsedTimer>

// Monotonic wall clock; waits are precise single-shot timers.
class SteadyClock final : public Clock {
public:
    SteadyClock();
    qint64 nowMs() const override;
    qint64 nowUs() const override;
    QCoro::Task<> sleepFor(int ms) override;

private:
    QElapsedTimer m_timer;
};
