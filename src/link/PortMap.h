#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <functional>

// Which serial device each of the entries "COM1" ... "COM12" opens. By
// default COMn is the n-th serial device the system reports (USB adapters
// included), in the order of their paths; single entries can be mapped
// explicitly ("--com N=DEVICE") and COM1 to the built-in simulated drive.
class PortMap {
public:
    static constexpr int portCount = 12;

    // COMn := the n-th of the given device paths, in natural path order
    // (/dev/ttyS2 before /dev/ttyS10); the rest stay unmapped.
    static PortMap fromDevices(QStringList devicePaths);
    // The serial devices the system reports now; refreshed() lists them again.
    static PortMap fromSystem();
    // A map that follows the devices `listDevices` reports each time it is refreshed.
    static PortMap following(std::function<QStringList()> listDevices);

    // The map as the system's devices are now (adapters plugged in or pulled
    // since), explicit mappings kept in their places. A map made from a fixed
    // list stays as it is.
    PortMap refreshed() const;

    // Empty when the entry is unmapped or out of 1-12.
    QString device(int number) const;
    void setDevice(int number, const QString &device);

    // Applies one "N=DEVICE" mapping. On a malformed text returns false with
    // a reason in *error and leaves the map as it was.
    bool applyOption(const QString &mapping, QString *error = nullptr);

private:
    std::array<QString, portCount> m_devices;
    std::array<QString, portCount> m_explicit; // set by --com and the simulated drive
    std::function<QStringList()> m_listDevices;
};
