#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

// What the system knows about the device behind a COM entry, and why it could
// not be opened, in words a user can act on.

// Lines describing a device: its path, where a link leads, the USB adapter's
// description and serial number, the stable /dev/serial/by-id name (usable
// with --com, so an entry stays with its adapter across re-plugs), or that it
// is a pseudo-terminal. byIdDir is where the by-id links live.
QStringList describePortDevice(const QString &path, const QString &byIdDir = QStringLiteral("/dev/serial/by-id"));

// Facts behind a failed open. Whether the device can be opened is judged by
// trying (access control lists and security modules have their say); the
// mode bits only tell which group, if any, would help.
struct OpenFailureFacts {
    int openError = 0;          // errno of a non-blocking open of the device; 0 when it opened
    bool reportedBusy = false;  // the port said busy (a lock held by another program)

    bool statKnown = false;     // the fields below hold the device's status
    uid_t owner = 0;
    gid_t groupId = 0;
    mode_t mode = 0;
    QString group;              // the device's group by name, e.g. "dialout"
    bool userIsRoot = false;
    bool userIsOwner = false;
    bool userInGroup = false;
    QStringList serialGroups;   // groups meant for serial devices on this system
};

// Tries the device for the user running this program.
OpenFailureFacts gatherOpenFailureFacts(const QString &path, bool reportedBusy);

// dialout and uucp, and the groups that udev rules in ruleDirs give tty
// devices, root and tty never among them: joining one of these is how a user
// is meant to reach serial ports.
QStringList serialDeviceGroups(const QStringList &ruleDirs = {QStringLiteral("/etc/udev/rules.d"),
                                                              QStringLiteral("/run/udev/rules.d"),
                                                              QStringLiteral("/lib/udev/rules.d"),
                                                              QStringLiteral("/usr/lib/udev/rules.d")});

// One line saying why, or empty when nothing explains it. A command to join a
// group is given only where joining grants access and the group is one meant
// for serial devices; otherwise what would help, with no command that widens
// access.
QString explainOpenFailure(const QString &path, const OpenFailureFacts &facts);
