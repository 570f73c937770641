#include "CurrentLoopWindowRig.h"

#include <QTest>

#include <memory>

// The step test belongs to the port session it began in. The port closed at
// any of its requests (or in the step's wait) ends it at once: the step is
// never run a second time, nothing of it goes out on a port opened later (the
// same drive or another), and one message says what was left undone.
namespace {
// Kp, Ki, the test current, 2 <- 1 and the capture read.
constexpr int stepRequests = 5;

enum class Afterwards { StaysClosed, ReopenedSameDrive, ReopenedOtherDrive };
} // namespace

Q_DECLARE_METATYPE(Afterwards)

class CurrentLoopPortCloseTest : public QObject {
    Q_OBJECT
private slots:
    void stepTestEndsWithItsSession_data()
    {
        QTest::addColumn<int>("atRequest");
        QTest::addColumn<int>("laterMs"); // after that request's last byte
        QTest::addColumn<Afterwards>("afterwards");
        const std::pair<Afterwards, const char *> cases[] = {
            {Afterwards::StaysClosed, "closed"},
            {Afterwards::ReopenedSameDrive, "closed and reopened"},
            {Afterwards::ReopenedOtherDrive, "reopened onto another drive"},
        };
        for (const auto &[afterwards, name] : cases) {
            for (int k = 1; k <= stepRequests; ++k)
                QTest::addRow("%s at request %d", name, k) << k << 0 << afterwards;
            QTest::addRow("%s in the step's wait", name) << 4 << 40 << afterwards;
        }
    }
    void stepTestEndsWithItsSession()
    {
        QFETCH(int, atRequest);
        QFETCH(int, laterMs);
        QFETCH(Afterwards, afterwards);

        CurrentLoopWindowRig rig;
        rig.messages.shown.clear();
        const qsizetype before = rig.port.written.size();
        rig.button("Command1")->click();
        const qsizetype bytesAtClose = before + 8 * atRequest;
        for (int ms = 0; ms < 60000 && rig.port.written.size() < bytesAtClose; ++ms)
            rig.clock.advance(1);
        QCOMPARE(rig.port.written.size(), bytesAtClose);
        rig.clock.advance(laterMs);
        rig.port.close();

        std::unique_ptr<SimulatedDriveResponder> other;
        qsizetype bytesAtReopen = -1;
        if (afterwards != Afterwards::StaysClosed) {
            rig.clock.advance(5);
            if (afterwards == Afterwards::ReopenedOtherDrive) {
                other = std::make_unique<SimulatedDriveResponder>(rig.port, rig.clock);
                other->model().setRam(0, 1234);
            }
            rig.port.open(LineSettings {});
            bytesAtReopen = rig.port.written.size();
        }
        QVERIFY(rig.settle());
        rig.clock.advance(2000);

        QCOMPARE(rig.port.written.size(), bytesAtClose);
        if (bytesAtReopen >= 0)
            QCOMPARE(rig.port.written.size(), bytesAtReopen);
        QVERIFY(rig.requests().count(CurrentLoopWindowRig::write(2, 1)) <= 1);
        if (other) {
            QCOMPARE(other->model().ram(0), quint16(1234));
            QCOMPARE(other->model().ram(2), quint16(0));
        }
        QCOMPARE(rig.messages.texts(),
                 QStringList {QStringLiteral("The port was closed: the step test ended there and no capture was read. "
                                             "The drive may still be in test mode.")});
        QCOMPARE(rig.messages.shown[0].title, QStringLiteral("Port closed"));
        QVERIFY(!rig.dataSource()->isActive()); // no capture shown
    }
};

QTEST_MAIN(CurrentLoopPortCloseTest)
#include "test_current_loop_port_close.moc"
