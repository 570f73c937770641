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

// Facts behind a failed open, gathered for a user (uid and groups) so the
// reason can be told without being that user.
struct OpenFailureFacts {
    bool exists = true;
    bool accessible = true;     // the user may read and write it
    QString group;              // the device's group, e.g. "dialout"
    bool inUse = false;         // the driver said busy
};

OpenFailureFacts gatherOpenFailureFacts(const QString &path, uid_t uid, const QList<gid_t> &groups, bool reportedBusy);
// The same for the user running this program.
OpenFailureFacts gatherOpenFailureFacts(const QString &path, bool reportedBusy);

// One line saying why, or empty when nothing explains it.
QString explainOpenFailure(const QString &path, const OpenFailureFacts &facts);
