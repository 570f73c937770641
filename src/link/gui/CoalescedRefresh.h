#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// Runs a refresh at most once per interval however often it is asked for:
// the line's figures change at every attempt, and working out their text and
// repainting for each would take event-loop time from the waits of the
// exchange still on the line. Asked while idle, the refresh follows after the
// interval; flush() runs a pending one at once (a tooltip about to show).
class CoalescedRefresh final : public QObject {
    Q_OBJECT
public:
    static constexpr int defaultIntervalMs = 250;

    CoalescedRefresh(std::function<void()> refresh, QObject *parent, int intervalMs = defaultIntervalMs);

    void request();
    void flush();
    bool pending() const { return m_timer.isActive(); }

private:
    std::function<void()> m_refresh;
    QTimer m_timer;
};
