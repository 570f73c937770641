#include "SystemConfigRig.h"

#include <QTest>

#include <memory>

// The window's load belongs to the port session it began in. The port
// closed at any of its 19 reads ends it there: no further attempt, nothing
// on a port opened later, and one message that says how far it got.
namespace {
constexpr int loadReads = 13 + 5 + 1; // read steps, switches, the pulser's run register
} // namespace

class SystemConfigPortCloseTest : public QObject {
    Q_OBJECT
private slots:
    void loadEndsWithItsSession_data()
    {
        QTest::addColumn<int>("atRequest");
        QTest::addColumn<bool>("reopened");
        for (int k : {1, 2, 13, 14, 18, loadReads}) {
            QTest::addRow("closed at read %d", k) << k << false;
            QTest::addRow("reopened onto another drive at read %d", k) << k << true;
        }
    }
    void loadEndsWithItsSession()
    {
        QFETCH(int, atRequest);
        QFETCH(bool, reopened);

        SystemConfigRig rig;
        rig.open();
        const qsizetype bytesAtClose = 8 * atRequest;
        for (int ms = 0; ms < 60000 && rig.port.written.size() < bytesAtClose; ++ms)
            rig.clock.advance(1);
        QCOMPARE(rig.port.written.size(), bytesAtClose);
        rig.port.close();
        std::unique_ptr<SimulatedDriveResponder> other;
        if (reopened) {
            rig.clock.advance(5);
            other = std::make_unique<SimulatedDriveResponder>(rig.port, rig.clock);
            rig.port.open(LineSettings {});
        }
        QVERIFY(rig.settle());
        rig.clock.advance(3000);

        QCOMPARE(rig.port.written.size(), bytesAtClose);
        QCOMPARE(rig.messages.texts(),
                 QStringList {QStringLiteral("The port was closed: the system configuration was read only in part "
                                             "(%1 of 19 registers); close the window and open it again.")
                                  .arg(atRequest - 1)});
        QCOMPARE(rig.messages.shown[0].title, QStringLiteral("Port closed"));
        QVERIFY(!rig.window->isEnabled());
    }
};

QTEST_MAIN(SystemConfigPortCloseTest)
#include "test_system_config_port_close.moc"
