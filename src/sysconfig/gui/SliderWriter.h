#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>

class ConfigExchanges;
class QSlider;

// Writes a slider's value to its register whenever the user settles it: on
// release after a drag and on each keyboard or page step, never on every
// pixel of a drag. The value is taken again as each attempt begins, so a
// write still waiting for the line takes the newest value instead of queuing
// another: the drive ends at the value shown, with no stale write after it.
class SliderWriter : public QObject {
    Q_OBJECT
public:
    SliderWriter(QSlider *slider, int reg, ConfigExchanges &exchanges);

    int reg() const { return m_reg; }

signals:
    // The drive took this value.
    void written(int value);

private:
    void settled();
    QCoro::Task<> write();

    QPointer<QSlider> m_slider;
    int m_reg;
    ConfigExchanges &m_exchanges;
    bool m_queued = false;   // a write waits for the line and has not taken its value yet
};
