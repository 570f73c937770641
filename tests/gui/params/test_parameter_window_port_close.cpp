#include "ParameterWindowRig.h"

#include "params/gui/ParameterCompareView.h"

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

// The window's reading sequences; Write differences writes three rows, then
// reads all 21 back.
enum class Sequence { ReadRam, Compare, WriteDifferences };
constexpr int differingRows = 3;
} // namespace

Q_DECLARE_METATYPE(Afterwards)
Q_DECLARE_METATYPE(Sequence)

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

    // Read RAM, Compare with drive and Write differences the same way: the
    // port closed at a request ends the sequence there with one message that
    // says what was done, and nothing goes out on a port opened later.
    void readingSequencesEndWithTheirSession_data()
    {
        QTest::addColumn<Sequence>("sequence");
        QTest::addColumn<int>("atRequest");
        QTest::addColumn<bool>("reopened");
        const std::pair<Sequence, const char *> sequences[] = {
            {Sequence::ReadRam, "Read RAM"},
            {Sequence::Compare, "Compare"},
            {Sequence::WriteDifferences, "Write differences"},
        };
        for (const auto &[sequence, name] : sequences) {
            const int requests = sequence == Sequence::WriteDifferences ? differingRows + defaultsCount : defaultsCount;
            for (int k : {1, 2, differingRows, differingRows + 1, 11, requests}) {
                for (const bool reopened : {false, true})
                    QTest::addRow("%s, %s at request %d", name, reopened ? "reopened onto another drive" : "closed", k)
                        << sequence << k << reopened;
            }
        }
    }
    void readingSequencesEndWithTheirSession()
    {
        QFETCH(Sequence, sequence);
        QFETCH(int, atRequest);
        QFETCH(bool, reopened);

        ParameterWindowRig rig;
        rig.click("readdata");
        QVERIFY(rig.settle());
        const QString kpBefore = rig.cell(0, 1);
        // The drive now differs from the grid in three rows.
        rig.model().setRam(0, 1500);
        rig.model().setRam(1, 400);
        rig.model().setRam(31, 2048);
        QAction *compare = rig.window->findChild<QAction *>(QStringLiteral("compareWithDrive"));
        if (sequence == Sequence::WriteDifferences) {
            compare->trigger();
            QVERIFY(rig.settle());
        }
        rig.messages.shown.clear();
        const qsizetype start = rig.port.written.size();
        if (sequence == Sequence::ReadRam)
            rig.click("readdata");
        else if (sequence == Sequence::Compare)
            compare->trigger();
        else
            rig.window->findChild<ParameterCompareView *>()->findChild<QPushButton *>(QStringLiteral("writeDifferences"))->click();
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
        QString expected;
        switch (sequence) {
        case Sequence::ReadRam:
            expected = QStringLiteral("The port was closed: Read RAM stopped after %1 of 21 parameters; the other rows "
                                      "show the values from before.")
                           .arg(atRequest - 1);
            // The first row is the drive's new Kp once it was read, else as before.
            QCOMPARE(rig.cell(0, 1), atRequest > 1 ? QStringLiteral("1500") : kpBefore);
            break;
        case Sequence::Compare:
            expected = QStringLiteral("The port was closed: the comparison with the drive stopped after %1 of 21 "
                                      "parameters and is not shown.")
                           .arg(atRequest - 1);
            QVERIFY(!rig.window->findChild<ParameterCompareView *>());
            break;
        case Sequence::WriteDifferences:
            expected = atRequest <= differingRows
                ? QStringLiteral("The port was closed: Write differences stopped after %1 of 3 writes; the drive holds "
                                 "the rest as before.")
                      .arg(atRequest - 1)
                : QStringLiteral("The port was closed: Write differences wrote all 3 registers, but the drive was not "
                                 "read back.");
            // The writes confirmed before the close reached the drive; none after the one on the line went out.
            if (atRequest > 1)
                QCOMPARE(rig.model().ram(0), quint16(1000));
            QCOMPARE(rig.model().ram(31), quint16(atRequest > differingRows ? 1024 : atRequest < differingRows ? 2048 : rig.model().ram(31)));
            break;
        }
        QCOMPARE(rig.messages.texts(), QStringList {expected});
        QCOMPARE(rig.messages.shown[0].title, QStringLiteral("Port closed"));
        QVERIFY(rig.window->isEnabled());
        QCOMPARE(rig.label(), QStringLiteral("Read/Write "));
    }
};

QTEST_MAIN(ParameterWindowPortCloseTest)
#include "test_parameter_window_port_close.moc"
