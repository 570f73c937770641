/*
 * Tests how a failed attempt to open a serial device is turned into advice a user can follow.
 * explainOpenFailure reads an OpenFailureFacts record and picks a message. The record holds the
 * errno of the open and, when statKnown is set, the owner, group, mode and whether the user is in
 * that group. The table rows fill that record by hand through refused() and openEnded().
 * gatherOpenFailureFacts fills it by really opening a path, serialDeviceGroups collects groups
 * from udev rule files, and describePortDevice lists what the system shows about a device node.
 */
#include "link/PortExplanation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>

// Lets OpenFailureFacts be used as a QTest data column.
Q_DECLARE_METATYPE(OpenFailureFacts)

namespace {
// Every hand-made row is explained for this path, and nothing is ever opened at it.
const QString device = QStringLiteral("/dev/ttyUSB0");

// A device the user was refused, with its status as stat() gives it.
OpenFailureFacts refused(const QString &group, gid_t gid, mode_t mode, bool inGroup = false,
                         const QStringList &serialGroups = {QStringLiteral("dialout"), QStringLiteral("uucp")})
{
    OpenFailureFacts facts;
    // Every row built here has EACCES, known stat data and owner uid 0, so its message depends
    // only on group, mode, membership and serialGroups.
    facts.openError = EACCES;
    facts.statKnown = true;
    facts.owner = 0;
    facts.groupId = gid;
    facts.group = group;
    // S_IFCHR marks the node as a character device, and only the permission bits vary between
    // rows.
    facts.mode = S_IFCHR | mode;
    facts.userInGroup = inGroup;
    // By default, dialout and uucp count as serial groups.
    facts.serialGroups = serialGroups;
    return facts;
}

OpenFailureFacts openEnded(int error, bool busy = false)
{
    // statKnown is left unset, so no owner, group or mode is available to explain with.
    OpenFailureFacts facts;
    facts.openError = error;
    facts.reportedBusy = busy;
    return facts;
}
} // namespace

// Why a port will not open, in words a user can act on, and what the system
// knows of a device.
class PortExplanationTest : public QObject {
    Q_OBJECT
private slots:
    void reasons_data()
    {
        QTest::addColumn<OpenFailureFacts>("facts");
        QTest::addColumn<QString>("reason");

        // The expected message when the group is a serial group, its mode gives the group read and
        // write, and the user is not a member. %1 is the group and appears twice.
        const QString join = QStringLiteral("No permission to open /dev/ttyUSB0. Add yourself to the %1 group and log "
                                            "in again: sudo usermod -aG %1 \"$USER\"");
        // The expected message when joining the group would not give access. %1 is the group and
        // %2 the mode as four octal digits.
        const QString administrator = QStringLiteral(
            "No permission to open /dev/ttyUSB0 (group %1, mode %2), and joining a group would not help. Ask an "
            "administrator to give you access, for example with a udev rule that gives the device the dialout group "
            "and MODE=\"0660\".");

        // An open that worked with no lock held gives an empty reason.
        QTest::newRow("opened when tried") << openEnded(0) << QString();
        // reportedBusy alone gives the in-use message even though the open succeeded, the same
        // text as EBUSY.
        QTest::newRow("opened, but a lock is held") << openEnded(0, true)
                                                    << QStringLiteral("/dev/ttyUSB0 is in use by another program.");
        QTest::newRow("busy") << openEnded(EBUSY) << QStringLiteral("/dev/ttyUSB0 is in use by another program.");
        QTest::newRow("no such file") << openEnded(ENOENT)
                                      << QStringLiteral("/dev/ttyUSB0 is gone: the adapter was unplugged or the device "
                                                        "does not exist.");
        // ENXIO and ENODEV share one message.
        QTest::newRow("no device behind the node") << openEnded(ENXIO)
                                                   << QStringLiteral("/dev/ttyUSB0 has no device behind it: the adapter "
                                                                     "was unplugged or the port has no hardware.");
        QTest::newRow("no such device") << openEnded(ENODEV)
                                        << QStringLiteral("/dev/ttyUSB0 has no device behind it: the adapter was "
                                                          "unplugged or the port has no hardware.");
        // Errors without a message of their own fall back to the system's error text, here the one
        // for EIO.
        QTest::newRow("another error is named") << openEnded(EIO)
                                                << QStringLiteral("/dev/ttyUSB0 cannot be opened: Input/output error");

        QTest::newRow("dialout, read-write for the group") << refused("dialout", 20, 0660) << join.arg(QStringLiteral("dialout"));
        QTest::newRow("uucp") << refused("uucp", 10, 0660) << join.arg(QStringLiteral("uucp"));
        // plugdev counts only when it is listed in serialGroups; the "not a serial group" row
        // below refuses it with the default list.
        QTest::newRow("a group a udev rule gives serial devices")
            << refused("plugdev", 46, 0660, false, {"dialout", "uucp", "plugdev"}) << join.arg(QStringLiteral("plugdev"));
        // root and tty get the administrator message even with mode 0660, and tty gets it even
        // when listed as a serial group.
        QTest::newRow("root's group") << refused("root", 0, 0660) << administrator.arg(QStringLiteral("root"), QStringLiteral("0660"));
        // Mode 0620 gives the group write access but not read.
        QTest::newRow("the terminals' group") << refused("tty", 5, 0620) << administrator.arg(QStringLiteral("tty"), QStringLiteral("0620"));
        QTest::newRow("tty even if named serial") << refused("tty", 5, 0660, false, {"dialout", "tty"})
                                                  << administrator.arg(QStringLiteral("tty"), QStringLiteral("0660"));
        // Group bits without both read and write, as in 0600 and 0640, also mean that joining
        // would not help.
        QTest::newRow("group may not read and write") << refused("dialout", 20, 0600) << administrator.arg(QStringLiteral("dialout"), QStringLiteral("0600"));
        QTest::newRow("group may only read") << refused("dialout", 20, 0640) << administrator.arg(QStringLiteral("dialout"), QStringLiteral("0640"));
        QTest::newRow("not a serial group") << refused("plugdev", 46, 0660) << administrator.arg(QStringLiteral("plugdev"), QStringLiteral("0660"));
        // A group member whose mode bits allow access is told that something other than the mode
        // refuses it.
        QTest::newRow("a member refused by an ACL or a security module")
            << refused("dialout", 20, 0660, true)
            << QStringLiteral("No permission to open /dev/ttyUSB0, although its mode bits allow it: an access "
                              "control list or a security module (AppArmor, SELinux) refuses it. Ask an administrator.");
        // EPERM with no stat data gives only the general advice.
        OpenFailureFacts unknown = openEnded(EPERM);
        QTest::newRow("status unknown") << unknown
                                        << QStringLiteral("No permission to open /dev/ttyUSB0. Ask an administrator to "
                                                          "give you access to it.");
    }
    void reasons()
    {
        QFETCH(OpenFailureFacts, facts);
        QFETCH(QString, reason);
        // The comparison is exact, so wording and punctuation are part of what is tested.
        QCOMPARE(explainOpenFailure(device, facts), reason);
    }

    // The facts come from trying the device, not from its mode bits.
    void judgedByTrying()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("ttyS9"));
        QFile made(file);
        // A regular file in a temporary directory opens without error, which gives the success
        // case on any machine.
        QVERIFY(made.open(QIODevice::WriteOnly));
        made.close();

        const OpenFailureFacts opens = gatherOpenFailureFacts(file, false);
        QCOMPARE(opens.openError, 0);
        QCOMPARE(explainOpenFailure(file, opens), QString());
        // Passing true as the second argument turns the same successful open into the in-use
        // message.
        QCOMPARE(explainOpenFailure(file, gatherOpenFailureFacts(file, true)),
                 file + QStringLiteral(" is in use by another program."));

        const QString gone = dir.filePath(QStringLiteral("ttyUSB9"));
        // A path that does not exist gives the gone message.
        QCOMPARE(explainOpenFailure(gone, gatherOpenFailureFacts(gone, false)),
                 gone + QStringLiteral(" is gone: the adapter was unplugged or the device does not exist."));
        // A failure other than a missing device is named, not taken for one.
        const QString underAFile = file + QStringLiteral("/tty");
        // Opening a path below a regular file fails with ENOTDIR, which is reported by its system
        // text.
        QCOMPARE(explainOpenFailure(underAFile, gatherOpenFailureFacts(underAFile, false)),
                 underAFile + QStringLiteral(" cannot be opened: Not a directory"));
    }

    void serialGroupsFromUdevRules()
    {
        QTemporaryDir dir;
        QFile rules(dir.filePath(QStringLiteral("70-adapters.rules")));
        QVERIFY(rules.open(QIODevice::WriteOnly));
        // Only the ttyUSB rule adds a group. The commented line, the ptmx rule's tty, the block
        // rule's disk and the := assignment to root are all absent from the expected result.
        rules.write("# KERNEL==\"ttyACM*\", GROUP=\"commented\"\n"
                    "KERNEL==\"ttyUSB[0-9]*\", ATTRS{idVendor}==\"0403\", GROUP=\"plugdev\", MODE=\"0660\"\n"
                    "SUBSYSTEM==\"tty\", KERNEL==\"ptmx\", GROUP=\"tty\", MODE=\"0666\"\n"
                    "SUBSYSTEM==\"block\", GROUP=\"disk\"\n"
                    "KERNEL==\"tty0\", GROUP:=\"root\"\n");
        rules.close();
        // A directory in the list that does not exist is skipped without error. dialout and uucp
        // lead the result even though no rule names them.
        QCOMPARE(serialDeviceGroups({dir.path(), dir.filePath(QStringLiteral("absent"))}),
                 (QStringList {"dialout", "uucp", "plugdev"}));
    }

    void deviceDetails()
    {
        QTemporaryDir dir;
        // A pseudo-terminal behind a link, and a stable by-id name for it.
        const QString pty = QStringLiteral("/dev/ptmx");
        const QString link = dir.filePath(QStringLiteral("tk730"));
        // Linking to /dev/ptmx gives a real character device to describe without any serial
        // hardware.
        QVERIFY(QFile::link(pty, link));
        QDir(dir.path()).mkdir(QStringLiteral("by-id"));
        const QString byId = dir.filePath(QStringLiteral("by-id/usb-FTDI_FT232R_A10K1234-if00-port0"));
        // A second link to the same target, inside the by-id directory, which is expected back as
        // the stable name.
        QVERIFY(QFile::link(pty, byId));

        // The second argument names the directory searched for stable names.
        const QStringList lines = describePortDevice(link, dir.filePath(QStringLiteral("by-id")));
        // The first line is the path as given, not its target.
        QCOMPARE(lines.value(0), link);
        QVERIFY2(lines.contains(QStringLiteral("leads to /dev/ptmx")), qPrintable(lines.join(u'|')));
        QVERIFY2(lines.contains(QStringLiteral("stable name ") + byId), qPrintable(lines.join(u'|')));
        // A missing path is still described, and its second line says that it is absent.
        QCOMPARE(describePortDevice(dir.filePath(QStringLiteral("nothing"))).value(1), QStringLiteral("not present now"));
    }
};

// Runs these tests on a QCoreApplication with no GUI.
QTEST_GUILESS_MAIN(PortExplanationTest)
#include "test_port_explanation.moc"
