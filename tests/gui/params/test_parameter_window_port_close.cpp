#include "ParameterWindowRig.h"

#include <QTest>

#include <memory>

// Reset Driver belongs to the port session it began in. The port closed at
// any of its requests (also mid-frame) ends it at once: no further attempt,
// nothing of it on a port opened later (the same drive or another one), and
// one message that says what was left undone.
namespace {
constexpr int defaultsCount = 21;
constexpr int resetRequests = defaultsCount + 1; // the defaults, then 12 <- 1

enum class Afterwards { StaysClosed, ReopenedSameDrive, ReopenedOtherDrive };
} // namespace

Q_DECLARE_METATYPE(Afterwards)

class ParameterWindowPortCloseTest : public QObject {
    Q_OBJECT
private slots:
    void resetDriverEndsWithItsSession_data()
    {
        QTest::addColumn<int>("atRequest");
        QTest::addColumn<bool>("midFrame");
        QTest::addColumn<Afterwards>("afterwards");
        const std::pair<Afterwards, const char *> cases[] = {
            {Afterwards::StaysClosed, "closed"},
            {Afterwards::ReopenedSameDrive, "closed and reopened"},
            {Afterwards::ReopenedOtherDrive, "reopened onto another drive"},
        };
        for (const auto &[afterwards, name] : cases) {
            for (int k = 1; k <= resetRequests; ++k)
                QTest::addRow("%s at request %d", name, k) << k << false << afterwards;
            QTest::addRow("%s mid-frame of request 13", name) << 13 << true << afterwards;
        }
    }
    void resetDriverEndsWithItsSession()
    {
        QFETCH(int, atRequest);
        QFETCH(bool, midFrame);
        QFETCH(Afterwards, afterwards);

        ParameterWindowRig rig;
        rig.model().setRam(0, 1500);
        rig.model().setRam(31, 2048);
        const quint16 storedKp = rig.model().eeprom(0);
        rig.click("reset");
        const qsizetype bytesAtClose = 8 * (atRequest - 1) + (midFrame ? 4 : 8);
        for (int ms = 0; ms < 60000 && rig.port.written.size() < bytesAtClose; ++ms)
            rig.clock.advance(1);
        QCOMPARE(rig.port.written.size(), bytesAtClose);
        rig.port.close();

        std::unique_ptr<SimulatedDriveResponder> other;
        qsizetype bytesAtReopen = -1;
        if (afterwards != Afterwards::StaysClosed) {
            rig.clock.advance(5); // between two of the retries a closed port would have spent
            if (afterwards == Afterwards::ReopenedOtherDrive) {
                other = std::make_unique<SimulatedDriveResponder>(rig.port, rig.clock);
                other->model().setRam(0, 1234);
                other->model().setRam(31, 4096);
            }
            rig.port.open(LineSettings {});
            bytesAtReopen = rig.port.written.size();
        }
        QVERIFY(rig.settle());
        rig.clock.advance(3000);

        // Nothing of the old session went out on the new one: not a byte.
        if (bytesAtReopen >= 0)
            QCOMPARE(rig.port.written.size(), bytesAtReopen);
        QCOMPARE(rig.port.written.size(), bytesAtClose);
        if (other) {
            QCOMPARE(other->model().ram(0), quint16(1234));
            QCOMPARE(other->model().ram(31), quint16(4096));
            QCOMPARE(other->model().eeprom(0), storedKp);
        }
        // The first drive stored nothing unless the save itself had gone out.
        if (atRequest <= defaultsCount)
            QCOMPARE(rig.model().eeprom(0), storedKp);

        const QString expected = atRequest <= defaultsCount
            ? QStringLiteral("The port was closed: Reset Driver stopped after %1 of 21 defaults and nothing was stored in EEPROM.")
                  .arg(atRequest - 1)
            : QStringLiteral("The port was closed: Reset Driver wrote all 21 defaults, but the EEPROM save may not have been carried out.");
        QCOMPARE(rig.messages.texts(), QStringList {expected});
        QCOMPARE(rig.messages.shown[0].title, QStringLiteral("Port closed"));
        QVERIFY(rig.button("reset")->isEnabled());
        QCOMPARE(rig.label(), QStringLiteral("Read/Write "));
    }

    // Write RAM the same way: the port closed at any of its 21 writes ends it
    // there, with one message and nothing sent on a port opened later.
    void writeRamEndsWithItsSession_data()
    {
        QTest::addColumn<int>("atRequest");
        QTest::addColumn<bool>("reopened");
        for (int k = 1; k <= defaultsCount; ++k) {
            QTest::addRow("closed at request %d", k) << k << false;
            QTest::addRow("reopened onto another drive at request %d", k) << k << true;
        }
    }
    void writeRamEndsWithItsSession()
    {
        QFETCH(int, atRequest);
        QFETCH(bool, reopened);

        ParameterWindowRig rig;
        rig.click("readdata");
        QVERIFY(rig.settle());
        rig.messages.shown.clear();
        const qsizetype start = rig.port.written.size();
        rig.click("writedata");
        const qsizetype bytesAtClose = start + 8 * atRequest;
        for (int ms = 0; ms < 60000 && rig.port.written.size() < bytesAtClose; ++ms)
            rig.clock.advance(1);
        QCOMPARE(rig.port.written.size(), bytesAtClose);
        rig.port.close();
        std::unique_ptr<SimulatedDriveResponder> other;
        if (reopened) {
            rig.clock.advance(5);
            other = std::make_unique<SimulatedDriveResponder>(rig.port, rig.clock);
            other->model().setRam(0, 1234);
            rig.port.open(LineSettings {});
        }
        QVERIFY(rig.settle());
        rig.clock.advance(3000);

        QCOMPARE(rig.port.written.size(), bytesAtClose);
        if (other)
            QCOMPARE(other->model().ram(0), quint16(1234));
        QCOMPARE(rig.messages.texts(),
                 (QStringList {QStringLiteral("Please read RAM before saving configuration to a file.\uFF01"),
                               QStringLiteral("The port was closed: Write RAM stopped after %1 of 21 parameters; the drive "
                                              "holds the rest as before.")
                                   .arg(atRequest - 1)}));
        QCOMPARE(rig.messages.shown[1].title, QStringLiteral("Port closed"));
        QVERIFY(rig.button("writedata")->isEnabled());
    }
};

QTEST_MAIN(ParameterWindowPortCloseTest)
#include "test_parameter_window_port_close.moc"
