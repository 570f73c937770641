#pragma once

#include "shell/ActivityGate.h"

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
// Each write is an operation of the window's activity gate.
class SliderWriter : public QObject {
    Q_OBJECT
public:
    SliderWriter(QSlider *slider, int reg, ConfigExchanges &exchanges, ActivityGate &gate, ActivityGate::Action action);

    int reg() const { return m_reg; }
    // Writes the slider's value now, though it did not change (the drive holds another).
    void writeNow() { settled(); }

signals:
    // The drive took this value.
    void written(int value);

private:
    void settled();
    QCoro::Task<> write(ActivityGate::Guard guard);

    QPointer<QSlider> m_slider;
    int m_reg;
    ConfigExchanges &m_exchanges;
    ActivityGate &m_gate;
    ActivityGate::Action m_action;
    bool m_queued = false;   // a write waits for the line and has not taken its value yet
};
