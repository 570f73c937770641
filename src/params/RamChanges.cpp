#include "params/RamChanges.h"

#include "params/ParameterSet.h"

namespace {
constexpr int eepromSaveRegister = 12;
} // namespace

void RamChanges::written(quint16 reg, quint16 value)
{
    if (reg == eepromSaveRegister && value == 1) {
        if (!m_registers.empty()) {
            m_registers.clear();
            emit changed();
        }
        return;
    }
    // Commands (the step test, the pulser, clearing the history) are not settings.
    for (const ParameterInfo &parameter : parameterSet()) {
        if (parameter.reg == reg) {
            if (m_registers.insert(reg).second)
                emit changed();
            return;
        }
    }
}

QStringList RamChanges::names() const
{
    QStringList names;
    for (const ParameterInfo &parameter : parameterSet()) {
        if (m_registers.count(parameter.reg))
            names << parameter.name;
    }
    return names;
}
