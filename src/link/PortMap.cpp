/*
 * Assigns serial devices to the twelve COM entries and keeps the assignment current. A map keeps
 * the function that lists devices, so refreshed rebuilds the automatic entries from a fresh list
 * and then copies the explicit ones from setDevice or applyOption back over them. A map built by
 * fromDevices has no such function and refreshes to itself. naturalLess sets the order that
 * decides which device becomes COM1.
 */
#include "link/PortMap.h"

#include <QSerialPortInfo>

#include <algorithm>

namespace {
// Orders paths as a person would: runs of digits compare by their value.
bool naturalLess(const QString &a, const QString &b)
{
    int i = 0;
    int j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            int endA = i;
            int endB = j;
            while (endA < a.size() && a[endA].isDigit())
                ++endA;
            while (endB < b.size() && b[endB].isDigit())
                ++endB;
            // Compare the digit runs as numbers without converting them,
            // so no run is too long: leading zeros first stripped.
            QStringView runA = QStringView(a).mid(i, endA - i);
            QStringView runB = QStringView(b).mid(j, endB - j);
            // Leading zeros are stripped but one digit is always kept, so "0" stays comparable and
            // "007" equals "7".
            while (runA.size() > 1 && runA.front() == u'0')
                runA = runA.mid(1);
            while (runB.size() > 1 && runB.front() == u'0')
                runB = runB.mid(1);
            // A longer run is the larger number. In ttyS10 against ttyS2, run "10" is longer than
            // "2", so ttyS2 comes first.
            if (runA.size() != runB.size())
                return runA.size() < runB.size();
            if (const int order = runA.compare(runB); order != 0)
                return order < 0;
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j];
        ++i;
        ++j;
    }
    // Equal prefixes put the shorter remainder first. Fully equal values such as tty01 and tty1
    // fall back to plain comparison, which keeps the order strict.
    if ((a.size() - i) != (b.size() - j))
        return (a.size() - i) < (b.size() - j);
    return a < b;
}
} // namespace

PortMap PortMap::fromDevices(QStringList devicePaths)
{
    // After sorting, equal paths sit together and removeDuplicates keeps one of each; devices past
    // the twelfth stay unmapped.
    std::stable_sort(devicePaths.begin(), devicePaths.end(), naturalLess);
    devicePaths.removeDuplicates();
    PortMap map;
    for (int i = 0; i < portCount && i < devicePaths.size(); ++i)
        map.m_devices[i] = devicePaths[i];
    return map;
}

PortMap PortMap::fromSystem()
{
    return following([] {
        QStringList paths;
        const auto ports = QSerialPortInfo::availablePorts();
        for (const QSerialPortInfo &info : ports)
            paths << info.systemLocation();
        return paths;
    });
}

PortMap PortMap::following(std::function<QStringList()> listDevices)
{
    PortMap map = fromDevices(listDevices ? listDevices() : QStringList());
    map.m_listDevices = std::move(listDevices);
    return map;
}

PortMap PortMap::refreshed() const
{
    if (!m_listDevices)
        return *this;
    PortMap map = following(m_listDevices);
    // The fresh list is numbered without regard to explicit entries, which then overwrite their
    // slots even when the device they name is gone.
    map.m_explicit = m_explicit;
    for (int i = 0; i < portCount; ++i) {
        if (!m_explicit[i].isEmpty())
            map.m_devices[i] = m_explicit[i];
    }
    return map;
}

QString PortMap::device(int number) const
{
    // Numbers are 1-based, so 0 and 13 both give an empty result.
    if (number < 1 || number > portCount)
        return {};
    return m_devices[number - 1];
}

void PortMap::setDevice(int number, const QString &device)
{
    if (number >= 1 && number <= portCount) {
        m_devices[number - 1] = device;
        // Recording the device as explicit lets it outlast refreshed. An empty device clears both
        // the entry and its explicit mark.
        m_explicit[number - 1] = device;
    }
}

bool PortMap::applyOption(const QString &mapping, QString *error)
{
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    const qsizetype equals = mapping.indexOf(u'=');
    if (equals < 0)
        return fail(QStringLiteral("expected N=DEVICE, got \"%1\"").arg(mapping));
    bool isNumber = false;
    // " 3 =/dev/ttyUSB0" gives 3 after trimming. Only the first '=' splits, so the device part may
    // itself contain '='.
    const int number = mapping.left(equals).trimmed().toInt(&isNumber);
    if (!isNumber || number < 1 || number > portCount)
        return fail(QStringLiteral("the port number in \"%1\" must be 1 to %2").arg(mapping).arg(portCount));
    const QString device = mapping.mid(equals + 1).trimmed();
    if (device.isEmpty())
        return fail(QStringLiteral("no device given in \"%1\"").arg(mapping));
    setDevice(number, device);
    return true;
}
