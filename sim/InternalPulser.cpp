/*
 * Tracks speed and run state from writes; a 1 counts a start only while stopped, and other run
 * values change nothing.
 */
#include "InternalPulser.h"

void InternalPulser::registerWritten(int reg, quint16 value)
{
    if (reg == speedRegister) {
        m_speed = value;
    } else if (reg == runRegister) {
        if (value == 1 && !m_running)
            ++m_starts;
        if (value == 1)
            m_running = true;
        else if (value == 0)
            m_running = false;
    }
}
