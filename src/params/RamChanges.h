#pragma once

#include <QObject>
#include <QStringList>

#include <set>

class DriveLink;

// Drive parameters written to the drive's RAM and not yet stored in its
// EEPROM: they would be lost at the next power-off. A confirmed write of 1 to
// register 12 (the EEPROM save, also the end of Reset Driver) stores them all.
// A write that gave up may still have reached the drive's RAM, so its
// parameter may differ from EEPROM; the drive's own tuning (register 97)
// changes the two current-loop gains. The list belongs to the drive on the
// open port: it is forgotten when the port closes or opens to probe a drive.
class RamChanges : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Follows the link's writes and its port; the link must outlive this.
    void attach(DriveLink &link);

    // A write to the drive: confirmed, or given up after its request went out.
    void written(quint16 reg, quint16 value, bool confirmed = true);
    // Another drive, or none: nothing is known about its RAM.
    void forget();

    bool pending() const { return !m_changed.empty() || !m_uncertain.empty(); }
    // The parameters' names, in the parameter set's order: those the drive
    // confirmed, and those whose write got no confirmation.
    QStringList names() const;
    QStringList uncertainNames() const;

signals:
    void changed();

private:
    void mark(int reg, bool confirmed);

    std::set<int> m_changed;
    std::set<int> m_uncertain; // never also in m_changed
};
