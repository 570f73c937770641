#pragma once

#include <QObject>
#include <QStringList>

#include <set>

// Drive parameters written to the drive's RAM in this run and not yet stored
// in its EEPROM: they would be lost at the next power-off. A confirmed write
// of 1 to register 12 (the EEPROM save, also the end of Reset Driver)
// stores them all.
class RamChanges : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // A write the drive confirmed.
    void written(quint16 reg, quint16 value);

    bool pending() const { return !m_registers.empty(); }
    // The parameters' names, in the parameter set's order.
    QStringList names() const;

signals:
    void changed();

private:
    std::set<int> m_registers;
};
