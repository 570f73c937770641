/*
 * Keeps the register file in two copies, RAM and EEPROM, both starting from the factory table, and
 * ignores addresses outside 0 to 1023. A write from the line goes through writeRegister in a fixed
 * order: the save and clear-history commands first, then the current loop model, which may claim
 * its command registers, then any clamp, then the store and the pulser's notice. Reads of RAM ask
 * the current loop model first, so test mode can show captured samples over the stored parameters.
 * powerCycle stops the pulser and reloads RAM from EEPROM.
 */
#include "DriveModel.h"

#include <utility>

namespace {
// The drive's factory settings; everything else starts at 0.
constexpr std::pair<int, quint16> factoryTable[] = {
    {0, 1000}, {1, 200}, {31, 1024}, {32, 1}, {64, 0}, {65, 0}, {68, 0},
    {69, 0}, {72, 128}, {73, 128}, {74, 2048}, {78, 50}, {79, 2000}, {80, 0},
    {148, 1}, {149, 1}, {150, 1}, {151, 0}, {152, 1}, {153, 1000}, {255, 0},
};
} // namespace

DriveModel::DriveModel()
    : m_ram(registerCount, 0)
{
    for (const auto &[reg, value] : factoryTable)
        m_ram[reg] = value;
    // EEPROM starts as a copy of the factory RAM, so a power cycle before any save restores the
    // factory values.
    m_eeprom = m_ram;
}

// Registers missing from the table give 0, the same value the constructor leaves in them.
quint16 DriveModel::factoryDefault(int reg)
{
    for (const auto &[r, value] : factoryTable) {
        if (r == reg)
            return value;
    }
    return 0;
}

quint16 DriveModel::ram(int reg) const
{
    if (const auto sample = m_currentLoop.capturedSample(reg))
        return *sample;
    return contains(reg) ? m_ram[reg] : 0;
}

quint16 DriveModel::eeprom(int reg) const
{
    return contains(reg) ? m_eeprom[reg] : 0;
}

void DriveModel::setRam(int reg, quint16 value)
{
    if (contains(reg))
        m_ram[reg] = value;
}

void DriveModel::setEeprom(int reg, quint16 value)
{
    if (contains(reg))
        m_eeprom[reg] = value;
}

DriveModel::WriteEffect DriveModel::writeRegister(int reg, quint16 value)
{
    if (!contains(reg))
        return WriteEffect::Stored;
    // Commands act on a 1 and read back 0 once done; any other value is
    // simply stored. The pulser (9) is stored as a plain value until its
    // physics joins here.
    if (reg == eepromSaveRegister && value == 1) {
        // The command reads back 0, and it is cleared before the copy so the EEPROM also holds 0
        // rather than 1.
        m_ram[reg] = 0;
        saveToEeprom();
        return WriteEffect::EepromSaved;
    }
    if (reg == faultHistoryFirst && value == 1) {
        clearFaultHistory();
        return WriteEffect::FaultHistoryCleared;
    }
    if (m_currentLoop.handleWrite(*this, reg, value))
        return WriteEffect::Stored;
    // Every clamp for the register is applied in turn, so with two clamps on one register the
    // smaller maximum wins.
    for (const auto &[clamped, maximum] : std::as_const(m_clamps)) {
        if (clamped == reg)
            value = qMin(value, maximum);
    }
    m_ram[reg] = value;
    // The pulser sees the value as stored, after any clamp.
    m_pulser.registerWritten(reg, value);
    return WriteEffect::Stored;
}

void DriveModel::saveToEeprom()
{
    m_eeprom = m_ram;
}

void DriveModel::clearFaultHistory()
{
    seedFaultHistory({});
}

void DriveModel::seedFaultHistory(const QList<quint16> &records)
{
    for (int i = 0; i < faultHistoryLength; ++i) {
        const quint16 record = i < records.size() ? records[i] : 0;
        m_ram[faultHistoryFirst + i] = record;
        m_eeprom[faultHistoryFirst + i] = record;
    }
}

void DriveModel::powerCycle()
{
    m_pulser.stop();
    m_ram = m_eeprom;
}
