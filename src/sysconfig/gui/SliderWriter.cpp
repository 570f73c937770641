/*
 * Turns settled slider values into register writes under one gate action and merges bursts of
 * changes into one pending write. settled asks the gate only when no write is waiting. write reads
 * the slider lazily through valueNow as each attempt begins, which clears m_queued so a later
 * change requests a new write. written carries the value actually sent, and only once the exchange
 * succeeded.
 */
#include "sysconfig/gui/SliderWriter.h"

#include "sysconfig/ConfigExchanges.h"

#include <QSlider>

#include <memory>

SliderWriter::SliderWriter(QSlider *slider, int reg, ConfigExchanges &exchanges, ActivityGate &gate,
                           ActivityGate::Action action)
    : QObject(slider)
    , m_slider(slider)
    , m_reg(reg)
    , m_exchanges(exchanges)
    , m_gate(gate)
    , m_action(action)
{
    // Without tracking, valueChanged comes on release and on each step.
    slider->setTracking(false);
    connect(slider, &QSlider::valueChanged, this, &SliderWriter::settled);
}

void SliderWriter::settled()
{
    // A waiting write that has not read the slider yet will pick up this newest value, so no
    // second request is made.
    if (m_queued)
        return;
    m_queued = true;
    const auto answer = m_gate.request(m_action, [this](ActivityGate::Guard guard) { write(std::move(guard)); });
    // A refused request never calls write, so the flag is cleared here; otherwise no later change
    // would be written.
    if (answer == ActivityGate::Answer::Refused)
        m_queued = false;
}

QCoro::Task<> SliderWriter::write([[maybe_unused]] ActivityGate::Guard guard)
{
    QPointer<SliderWriter> self(this);
    // The value last taken, kept outside the writer: a write may outlive it.
    auto taken = std::make_shared<float>(float(m_slider->value()));
    auto started = std::make_shared<bool>(false);
    auto valueNow = [self, taken, started]() -> float {
        *started = true;
        if (self && self->m_slider) {
            self->m_queued = false;
            *taken = float(self->m_slider->value());
        }
        return *taken;
    };

    const TransactionResult result = co_await m_exchanges.run(ConfigExchanges::sliderWrite(m_reg, *taken, valueNow));
    if (!self)
        co_return;
    // If no attempt ever read the value, valueNow never cleared the flag, so it is cleared here
    // for the next change to request again.
    if (!*started)
        m_queued = false;
    if (result.ok)
        emit written(int(*taken));
}
