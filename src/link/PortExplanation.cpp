/*
 * Builds the words shown when a serial device is listed or cannot be opened. describePortDevice
 * gathers lines from the file system, Qt's port list and a directory of stable links, all compared
 * by resolved path. For a failed open, gatherOpenFailureFacts tries the device itself, and only on
 * a permission refusal reads its owner, group and mode and the user's identity and groups.
 * explainOpenFailure turns those facts into one sentence and hands permission cases to
 * permissionAdvice, which checks the device's group against serialDeviceGroups before suggesting a
 * join.
 */
#include "link/PortExplanation.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPortInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

QStringList describePortDevice(const QString &path, const QString &byIdDir)
{
    // An empty path gives an empty list, not even a line naming it.
    if (path.isEmpty())
        return {};
    QStringList lines {path};
    const QFileInfo info(path);
    const QString target = info.canonicalFilePath();
    // canonicalFilePath is empty for a missing file, so a missing path ends after two lines: the
    // path, then "not present now".
    if (!info.exists()) {
        lines << QStringLiteral("not present now");
        return lines;
    }
    if (!target.isEmpty() && target != path)
        lines << QStringLiteral("leads to %1").arg(target);
    // Later matches go by the resolved device, so a by-id link and the ttyUSB node it leads to
    // count as the same port.
    const QString device = target.isEmpty() ? path : target;
    if (device.startsWith(QStringLiteral("/dev/pts/")))
        lines << QStringLiteral("pseudo-terminal (a simulated drive or another program)");

    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &port : ports) {
        // Qt's locations are resolved as well, so a port Qt lists under another name still
        // matches.
        if (QFileInfo(port.systemLocation()).canonicalFilePath() != device)
            continue;
        QStringList usb;
        if (!port.manufacturer().isEmpty())
            usb << port.manufacturer();
        if (!port.description().isEmpty())
            usb << port.description();
        if (!usb.isEmpty())
            lines << usb.join(QStringLiteral(", "));
        if (!port.serialNumber().isEmpty())
            lines << QStringLiteral("serial number %1").arg(port.serialNumber());
    }

    const QDir byId(byIdDir);
    const auto links = byId.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo &link : links) {
        // A link that is the very path the user gave is not offered again as its stable name.
        if (link.canonicalFilePath() == device && link.absoluteFilePath() != path)
            lines << QStringLiteral("stable name %1").arg(link.absoluteFilePath());
    }
    return lines;
}

OpenFailureFacts gatherOpenFailureFacts(const QString &path, bool reportedBusy)
{
    OpenFailureFacts facts;
    facts.reportedBusy = reportedBusy;
    const QByteArray name = QFile::encodeName(path);
    // Non-blocking, so a port waiting for its carrier does not hold us; no
    // controlling terminal is taken on.
    const int fd = ::open(name.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // Only a failed open records errno; a successful one leaves openError at 0.
    if (fd >= 0)
        ::close(fd);
    else
        facts.openError = errno;
    // Status, groups and udev rules are read only for permission refusals; every other error is
    // explained by errno alone.
    if (facts.openError != EACCES && facts.openError != EPERM)
        return facts;

    struct stat status {};
    // When stat fails, statKnown stays false and permissionAdvice gives only the generic advice to
    // ask an administrator.
    if (::stat(name.constData(), &status) != 0)
        return facts;
    facts.statKnown = true;
    facts.owner = status.st_uid;
    facts.groupId = status.st_gid;
    facts.mode = status.st_mode;
    if (const group *owner = ::getgrgid(status.st_gid))
        facts.group = QString::fromLocal8Bit(owner->gr_name);
    const uid_t uid = ::geteuid();
    facts.userIsRoot = uid == 0;
    facts.userIsOwner = status.st_uid == uid;
    // The effective group plus the supplementary ones. The first getgroups call with 0 only asks
    // for the count; if the count changes before the second call, only the effective group is
    // checked.
    QList<gid_t> groups {::getegid()};
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        QList<gid_t> supplementary(count);
        if (::getgroups(count, supplementary.data()) == count)
            groups += supplementary;
    }
    facts.userInGroup = groups.contains(status.st_gid);
    facts.serialGroups = serialDeviceGroups();
    return facts;
}

namespace {
// Groups of every terminal and of the superuser: joining them would give far more than one port.
bool isWideGroup(const QString &group)
{
    return group == QLatin1String("root") || group == QLatin1String("tty");
}
} // namespace

QStringList serialDeviceGroups(const QStringList &ruleDirs)
{
    // dialout and uucp are always offered, whether or not any rule names them.
    QStringList groups {QStringLiteral("dialout"), QStringLiteral("uucp")};
    // A rule for tty devices that sets a group: KERNEL=="ttyUSB*", GROUP="plugdev".
    static const QRegularExpression ttyMatch(QStringLiteral("\\b(KERNEL|SUBSYSTEM)==\"tty"));
    static const QRegularExpression groupAssignment(QStringLiteral("\\bGROUP:?=\"([^\"]+)\""));
    for (const QString &dirPath : ruleDirs) {
        const QFileInfoList files = QDir(dirPath).entryInfoList({QStringLiteral("*.rules")}, QDir::Files);
        for (const QFileInfo &info : files) {
            QFile file(info.absoluteFilePath());
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
                continue;
            while (!file.atEnd()) {
                const QString line = QString::fromUtf8(file.readLine()).trimmed();
                // Comment lines and lines not matching a tty kernel or subsystem are skipped. Only
                // the first GROUP assignment on a line is taken.
                if (line.startsWith(u'#') || !ttyMatch.match(line).hasMatch())
                    continue;
                const QRegularExpressionMatch assigned = groupAssignment.match(line);
                if (assigned.hasMatch() && !groups.contains(assigned.captured(1)))
                    groups << assigned.captured(1);
            }
        }
    }
    // The wide groups are removed last, so they are dropped even when a rule names them.
    groups.removeIf(isWideGroup);
    return groups;
}

namespace {
QString permissionAdvice(const QString &path, const OpenFailureFacts &facts)
{
    const QString refused = QStringLiteral("No permission to open %1").arg(path);
    if (!facts.statKnown)
        return refused + QStringLiteral(". Ask an administrator to give you access to it.");

    const mode_t mode = facts.mode;
    // Joining the device's group can help only when the group has both read and write.
    const bool groupReadWrite = (mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    // Root counts as allowed. Otherwise one class of bits applies: owner first, then group, then
    // others. Example: mode 0660 and the user in the group needs S_IRGRP|S_IWGRP; both are set, so
    // the refusal is blamed on an ACL or a security module.
    bool modeAllows = facts.userIsRoot;
    if (!modeAllows) {
        const mode_t needed = facts.userIsOwner ? (S_IRUSR | S_IWUSR)
            : facts.userInGroup                 ? (S_IRGRP | S_IWGRP)
                                                : (S_IROTH | S_IWOTH);
        modeAllows = (mode & needed) == needed;
    }
    if (modeAllows) {
        return refused + QStringLiteral(
                   ", although its mode bits allow it: an access control list or a security module (AppArmor, "
                   "SELinux) refuses it. Ask an administrator.");
    }
    // Group 0 and the wide groups never get a join command, even when a rule names them.
    const bool serialGroup = facts.groupId != 0 && !facts.group.isEmpty() && !isWideGroup(facts.group)
        && facts.serialGroups.contains(facts.group);
    // Example: device root:dialout with mode 0660 and a user outside dialout gives the usermod
    // advice. With mode 0600, groupReadWrite is false and the last message is used.
    if (serialGroup && groupReadWrite && !facts.userInGroup) {
        return refused + QStringLiteral(". Add yourself to the %1 group and log in again: sudo usermod -aG %1 \"$USER\"")
                             .arg(facts.group);
    }
    // A group id with no name is shown as its number.
    const QString owner = facts.group.isEmpty() ? QString::number(facts.groupId) : facts.group;
    return refused + QStringLiteral(" (group %1, mode %2), and joining a group would not help. Ask an administrator to "
                                    "give you access, for example with a udev rule that gives the device the dialout "
                                    "group and MODE=\"0660\".")
                         .arg(owner)
                         .arg(QString::number(mode & 07777, 8).rightJustified(4, u'0'));
}
} // namespace

QString explainOpenFailure(const QString &path, const OpenFailureFacts &facts)
{
    switch (facts.openError) {
    // The device itself opened. A busy report then means another program holds the port's lock;
    // without one, nothing explains the failure and the result is empty.
    case 0:
        return facts.reportedBusy ? QStringLiteral("%1 is in use by another program.").arg(path) : QString();
    case ENOENT:
        return QStringLiteral("%1 is gone: the adapter was unplugged or the device does not exist.").arg(path);
    case ENXIO:
    case ENODEV:
        return QStringLiteral("%1 has no device behind it: the adapter was unplugged or the port has no hardware.")
            .arg(path);
    case EBUSY:
        return QStringLiteral("%1 is in use by another program.").arg(path);
    case EACCES:
    case EPERM:
        return permissionAdvice(path, facts);
    default:
        // Any other errno is shown with the system's own text for it.
        return QStringLiteral("%1 cannot be opened: %2").arg(path, QString::fromLocal8Bit(std::strerror(facts.openError)));
    }
}
