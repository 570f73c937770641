/*
 * Tests PortMap, which numbers serial devices as ports 1 to 12. fromDevices takes a fixed list,
 * following takes a function that refreshed() asks again, and applyOption binds a "port=device"
 * text to one port; explicit bindings survive refreshes and take their port ahead of the system's
 * device.
 */
#include "link/PortMap.h"

#include <QtTest>

class PortMapTest : public QObject {
    Q_OBJECT
private slots:
    void systemDevicesInPathOrder();
    void explicitMapping_data();
    void explicitMapping();
    void refreshFollowsTheSystemAndKeepsExplicitMappings();
};

void PortMapTest::systemDevicesInPathOrder()
{
    // Duplicates count once, and names sort by prefix then number, so ttyS2 comes before ttyS10;
    // the four distinct devices fill ports 1 to 4, and ports 0, 5 and 13 are empty.
    const PortMap map = PortMap::fromDevices({"/dev/ttyS10", "/dev/ttyUSB0", "/dev/ttyS2", "/dev/ttyACM0", "/dev/ttyS2"});
    QCOMPARE(map.device(1), QStringLiteral("/dev/ttyACM0"));
    QCOMPARE(map.device(2), QStringLiteral("/dev/ttyS2"));
    QCOMPARE(map.device(3), QStringLiteral("/dev/ttyS10"));
    QCOMPARE(map.device(4), QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(map.device(5), QString());
    QCOMPARE(map.device(0), QString());
    QCOMPARE(map.device(13), QString());

    QStringList many;
    for (int i = 0; i < 20; ++i)
        many << QStringLiteral("/dev/ttyUSB%1").arg(i);
    // Of ttyUSB0 to ttyUSB19 the twelfth in order, ttyUSB11, is port 12, the highest port.
    QCOMPARE(PortMap::fromDevices(many).device(12), QStringLiteral("/dev/ttyUSB11"));
}

void PortMapTest::explicitMapping_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("port");     // 0: the option is refused
    QTest::addColumn<QString>("device");
    QTest::newRow("plain") << "3=/dev/ttyUSB1" << 3 << "/dev/ttyUSB1";
    // Blanks around the port and the device are trimmed; blanks inside the path stay.
    QTest::newRow("last entry, blanks") << " 12 = /tmp/drive link " << 12 << "/tmp/drive link";
    // Only the first = splits the option, so the path may hold another one.
    QTest::newRow("device with =") << "1=/tmp/a=b" << 1 << "/tmp/a=b";
    QTest::newRow("no =") << "3" << 0 << "";
    QTest::newRow("port 0") << "0=/dev/ttyS0" << 0 << "";
    QTest::newRow("port 13") << "13=/dev/ttyS0" << 0 << "";
    QTest::newRow("not a number") << "COM1=/dev/ttyS0" << 0 << "";
    QTest::newRow("no device") << "2=" << 0 << "";
}

void PortMapTest::explicitMapping()
{
    QFETCH(QString, option);
    QFETCH(int, port);
    QFETCH(QString, device);

    PortMap map = PortMap::fromDevices({"/dev/ttyS0"});
    QString error;
    // A refused option returns false, leaves a reason in error and changes nothing: port 1 keeps
    // ttyS0 and port 2 stays empty.
    QCOMPARE(map.applyOption(option, &error), port != 0);
    if (port != 0) {
        QCOMPARE(map.device(port), device);
        QVERIFY(error.isEmpty());
    } else {
        QVERIFY(!error.isEmpty());
        QCOMPARE(map.device(1), QStringLiteral("/dev/ttyS0"));
        QCOMPARE(map.device(2), QString());
    }
}

void PortMapTest::refreshFollowsTheSystemAndKeepsExplicitMappings()
{
    QStringList system {"/dev/ttyS0"};
    PortMap map = PortMap::following([&system] { return system; });
    QVERIFY(map.applyOption(QStringLiteral("2=/tmp/tk730")));
    QCOMPARE(map.device(1), QStringLiteral("/dev/ttyS0"));

    // An adapter plugged in after the start.
    system << "/dev/ttyUSB0";
    const PortMap now = map.refreshed();
    QCOMPARE(now.device(1), QStringLiteral("/dev/ttyS0"));
    // Port 2 keeps the explicit device although ttyUSB0 now sorts there; ttyUSB0 is not moved to
    // port 3, and map itself is unchanged.
    QCOMPARE(now.device(2), QStringLiteral("/tmp/tk730"));
    QCOMPARE(map.device(2), QStringLiteral("/tmp/tk730"));
    QCOMPARE(now.device(3), QString());
    system = QStringList {"/dev/ttyACM0", "/dev/ttyS0"};
    // A refreshed map still asks the same function.
    QCOMPARE(now.refreshed().device(1), QStringLiteral("/dev/ttyACM0"));
    QCOMPARE(now.refreshed().device(2), QStringLiteral("/tmp/tk730"));

    // A map made from a fixed list stays as it is.
    QCOMPARE(PortMap::fromDevices({"/dev/ttyS4"}).refreshed().device(1), QStringLiteral("/dev/ttyS4"));
}

QTEST_GUILESS_MAIN(PortMapTest)
#include "test_port_map.moc"
