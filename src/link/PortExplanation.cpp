#include "link/PortExplanation.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

QStringList describePortDevice(const QString &path, const QString &byIdDir)
{
    if (path.isEmpty())
        return {};
    QStringList lines {path};
    const QFileInfo info(path);
    const QString target = info.canonicalFilePath();
    if (!info.exists()) {
        lines << QStringLiteral("not present now");
        return lines;
    }
    if (!target.isEmpty() && target != path)
        lines << QStringLiteral("leads to %1").arg(target);
    const QString device = target.isEmpty() ? path : target;
    if (device.startsWith(QStringLiteral("/dev/pts/")))
        lines << QStringLiteral("pseudo-terminal (a simulated drive or another program)");

    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &port : ports) {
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
        if (link.canonicalFilePath() == device && link.absoluteFilePath() != path)
            lines << QStringLiteral("stable name %1").arg(link.absoluteFilePath());
    }
    return lines;
}

OpenFailureFacts gatherOpenFailureFacts(const QString &path, uid_t uid, const QList<gid_t> &groups, bool reportedBusy)
{
    OpenFailureFacts facts;
    facts.inUse = reportedBusy;
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        facts.exists = false;
        return facts;
    }
    if (const group *owner = ::getgrgid(status.st_gid))
        facts.group = QString::fromLocal8Bit(owner->gr_name);
    if (uid == 0)
        return facts; // the superuser opens anything
    const mode_t mode = status.st_mode;
    mode_t needed;
    if (status.st_uid == uid)
        needed = S_IRUSR | S_IWUSR;
    else if (groups.contains(status.st_gid))
        needed = S_IRGRP | S_IWGRP;
    else
        needed = S_IROTH | S_IWOTH;
    facts.accessible = (mode & needed) == needed;
    return facts;
}

OpenFailureFacts gatherOpenFailureFacts(const QString &path, bool reportedBusy)
{
    QList<gid_t> groups {::getegid()};
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        QList<gid_t> supplementary(count);
        if (::getgroups(count, supplementary.data()) == count)
            groups += supplementary;
    }
    return gatherOpenFailureFacts(path, ::geteuid(), groups, reportedBusy);
}

QString explainOpenFailure(const QString &path, const OpenFailureFacts &facts)
{
    if (!facts.exists)
        return QStringLiteral("%1 is gone: the adapter was unplugged or the device does not exist.").arg(path);
    if (!facts.accessible) {
        const QString group = facts.group.isEmpty() ? QStringLiteral("dialout") : facts.group;
        return QStringLiteral("No permission to open %1. Add yourself to the %2 group and log in again: "
                              "sudo usermod -aG %2 \"$USER\"").arg(path, group);
    }
    if (facts.inUse)
        return QStringLiteral("%1 is in use by another program.").arg(path);
    return {};
}
