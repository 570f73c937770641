#include "link/PortExplanation.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

// Why a port will not open, and what the system knows of a device.
class PortExplanationTest : public QObject {
    Q_OBJECT
private slots:
    void reasonsAUserCanActOn()
    {
        QTemporaryDir dir;
        const QString device = dir.filePath(QStringLiteral("ttyUSB0"));
        QFile file(device);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // A device file nobody but its owner (root here) may open.
        QVERIFY(::chmod(QFile::encodeName(device).constData(), 0) == 0);

        const OpenFailureFacts forUser = gatherOpenFailureFacts(device, 1000, {1000}, true);
        QVERIFY(forUser.exists);
        QVERIFY(!forUser.accessible);
        const QString permission = explainOpenFailure(device, forUser);
        QVERIFY2(permission.startsWith(QStringLiteral("No permission to open ") + device), qPrintable(permission));
        QVERIFY2(permission.contains(QStringLiteral("sudo usermod -aG ")), qPrintable(permission));

        // Readable and writable by its group: a member whom the driver turned away finds it in use.
        QVERIFY(::chmod(QFile::encodeName(device).constData(), 0660) == 0);
        struct stat status {};
        QVERIFY(::stat(QFile::encodeName(device).constData(), &status) == 0);
        const OpenFailureFacts member = gatherOpenFailureFacts(device, 1000, {status.st_gid}, true);
        QVERIFY(member.accessible);
        QCOMPARE(explainOpenFailure(device, member), device + QStringLiteral(" is in use by another program."));
        QCOMPARE(explainOpenFailure(device, gatherOpenFailureFacts(device, 1000, {status.st_gid}, false)), QString());

        const QString gone = dir.filePath(QStringLiteral("ttyUSB9"));
        QCOMPARE(explainOpenFailure(gone, gatherOpenFailureFacts(gone, 1000, {1000}, false)),
                 gone + QStringLiteral(" is gone: the adapter was unplugged or the device does not exist."));
    }

    void deviceDetails()
    {
        QTemporaryDir dir;
        // A pseudo-terminal behind a link, and a stable by-id name for it.
        const QString pty = QStringLiteral("/dev/ptmx");
        const QString link = dir.filePath(QStringLiteral("tk730"));
        QVERIFY(QFile::link(pty, link));
        QDir(dir.path()).mkdir(QStringLiteral("by-id"));
        const QString byId = dir.filePath(QStringLiteral("by-id/usb-FTDI_FT232R_A10K1234-if00-port0"));
        QVERIFY(QFile::link(pty, byId));

        const QStringList lines = describePortDevice(link, dir.filePath(QStringLiteral("by-id")));
        QCOMPARE(lines.value(0), link);
        QVERIFY2(lines.contains(QStringLiteral("leads to /dev/ptmx")), qPrintable(lines.join(u'|')));
        QVERIFY2(lines.contains(QStringLiteral("stable name ") + byId), qPrintable(lines.join(u'|')));
        QCOMPARE(describePortDevice(dir.filePath(QStringLiteral("nothing"))).value(1), QStringLiteral("not present now"));
    }
};

QTEST_GUILESS_MAIN(PortExplanationTest)
#include "test_port_explanation.moc"
