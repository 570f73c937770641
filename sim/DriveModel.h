#pragma once

#include "CurrentLoopModel.h"
#include "InternalPulser.h"

#include <QList>
#include <QVector>
#include <QtGlobal>

#include <utility>

// The drive's register file: the working parameters in RAM and their
// persistent copy in EEPROM, 16-bit registers at addresses 0 to 1023.
// A plain class so tests can look straight into both copies.
class DriveModel {
public:
    static constexpr int registerCount = 1024;
    static constexpr int eepromSaveRegister = 12;
    static constexpr int faultHistoryFirst = 16;
    static constexpr int faultHistoryLength = 10;

    // What a write from the line set off besides storing the value.
    enum class WriteEffect { Stored, EepromSaved, FaultHistoryCleared };

    DriveModel();

    static bool contains(int reg) { return reg >= 0 && reg < registerCount; }
    static quint16 factoryDefault(int reg);

    // Outside 0-1023 a read gives 0 and a set does nothing. In the current
    // loop's test mode registers 5-204 read as its captured samples.
    quint16 ram(int reg) const;
    quint16 eeprom(int reg) const;
    void setRam(int reg, quint16 value);
    void setEeprom(int reg, quint16 value);

    // A function-6 write as the drive carries it out, commands included.
    WriteEffect writeRegister(int reg, quint16 value);

    // A drive that limits a register on its own: writes from the line above
    // `maximum` are echoed as sent but stored as `maximum`, so only a
    // read-back shows that the drive holds another value than was sent.
    void clampWrites(int reg, quint16 maximum) { m_clamps.append({reg, maximum}); }

    void saveToEeprom();
    void clearFaultHistory();
    // Fills the fault history with the given records (the most recent first),
    // zeros after them; the drive keeps its history in both copies.
    void seedFaultHistory(const QList<quint16> &records);
    // The drive starts again from what its EEPROM holds.
    void powerCycle();

    // The physics behind the step test (register 2) and automatic tuning (97).
    CurrentLoopModel &currentLoop() { return m_currentLoop; }
    const InternalPulser &pulser() const { return m_pulser; }

private:
    QVector<quint16> m_ram;
    QVector<quint16> m_eeprom;
    CurrentLoopModel m_currentLoop;
    InternalPulser m_pulser;
    QList<std::pair<int, quint16>> m_clamps;
};
