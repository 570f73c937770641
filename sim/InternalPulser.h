#pragma once

#include <QtGlobal>

// The drive's internal pulse generator as far as the line shows it: writing
// 1 to its run register starts it, 0 stops it, and it runs at the speed last
// written (0.01 revolutions per second), which may change while it runs.
class InternalPulser {
public:
    static constexpr int runRegister = 9;
    static constexpr int speedRegister = 22;

    bool running() const { return m_running; }
    quint16 speed() const { return m_speed; }
    // How often it has been started, so a test can tell a restart from a run.
    int starts() const { return m_starts; }

    // Called with every register write the drive carries out.
    void registerWritten(int reg, quint16 value);
    void stop() { m_running = false; }

private:
    bool m_running = false;
    quint16 m_speed = 0;
    int m_starts = 0;
};
