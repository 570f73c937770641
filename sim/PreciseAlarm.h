#pragma once

#include <QObject>
#include <QTimer>

class QSocketNotifier;

// A single-shot alarm to the microsecond, watched by the event loop like a
// socket. The loop's own timers round to whole milliseconds and may be held
// back while descriptors keep it busy; the drive's replies must go out on
// time even when the tool's waits, in the same thread, keep the loop busy.
class PreciseAlarm : public QObject {
    Q_OBJECT
public:
    explicit PreciseAlarm(QObject *parent = nullptr);
    ~PreciseAlarm() override;

    void startIn(qint64 microseconds);
    void stop();

signals:
    void fired();

private:
    void onReadable();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_fallback; // where there is no timer descriptor
};
