/*
 * Tracks which drive parameters were changed in RAM and not yet saved to EEPROM, from each
 * register write the drive link reports. Confirmed writes go to the changed set and unconfirmed
 * ones to the uncertain set. A confirmed EEPROM save, or any open or close of the port, clears
 * both sets. changed is emitted only when a set grows or is cleared while something was pending.
 */
#include "params/RamChanges.h"

#include "link/DriveLink.h"
#include "link/SerialPort.h"
#include "params/ParameterSet.h"

namespace {
constexpr int eepromSaveRegister = 12;
constexpr int autoTuneRegister = 97;
constexpr int kpRegister = 0;
constexpr int kiRegister = 1;

bool isParameter(int reg)
{
    for (const ParameterInfo &parameter : parameterSet()) {
        if (parameter.reg == reg)
            return true;
    }
    return false;
}

QStringList namesOf(const std::set<int> &registers)
{
    QStringList names;
    for (const ParameterInfo &parameter : parameterSet()) {
        if (registers.count(parameter.reg))
            names << parameter.name;
    }
    return names;
}
} // namespace

void RamChanges::attach(DriveLink &link)
{
    // Every write the link reports arrives here, with the flag telling whether it was confirmed.
    link.setWriteObserver([this](quint16 reg, quint16 value, bool confirmed) { written(reg, value, confirmed); });
    connect(&link.port(), &SerialPort::openChanged, this, &RamChanges::forget);
}

void RamChanges::written(quint16 reg, quint16 value, bool confirmed)
{
    // Only the value 1 written to register 12 counts as a save. Other values there reach
    // isParameter, which does not list register 12, so they are ignored.
    if (reg == eepromSaveRegister && value == 1) {
        // A save that was not confirmed may not have happened: everything stays.
        if (confirmed && pending()) {
            m_changed.clear();
            m_uncertain.clear();
            emit changed();
        }
        return;
    }
    // The drive tunes its current loop itself and keeps the gains in RAM.
    if (reg == autoTuneRegister && value == 1) {
        // Starting auto-tune marks gain registers 0 and 1, as confirmed or unconfirmed as the
        // start write itself.
        mark(kpRegister, confirmed);
        mark(kiRegister, confirmed);
        return;
    }
    // Commands (the step test, the pulser, clearing the history) are not settings.
    if (isParameter(reg))
        mark(reg, confirmed);
}

void RamChanges::mark(int reg, bool confirmed)
{
    bool grew = false;
    if (confirmed) {
        m_uncertain.erase(reg);
        grew = m_changed.insert(reg).second;
    } else if (!m_changed.count(reg)) {
        grew = m_uncertain.insert(reg).second;
    }
    if (grew)
        emit changed();
}

void RamChanges::forget()
{
    // Returns early when nothing is pending, so a port open or close with no changes emits
    // nothing.
    if (!pending())
        return;
    m_changed.clear();
    m_uncertain.clear();
    emit changed();
}

QStringList RamChanges::names() const
{
    return namesOf(m_changed);
}

QStringList RamChanges::uncertainNames() const
{
    return namesOf(m_uncertain);
}
