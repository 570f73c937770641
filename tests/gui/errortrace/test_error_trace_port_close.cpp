#include "ErrorTraceRig.h"

#include <QTest>

#include <memory>

// The error trace window's reads and Clear All belong to the port session
// they began in. The port closed at one of their requests ends them at once:
// no further attempt, nothing on a port opened later, and one message that
// says what was left undone.
namespace {
using Numbers = QList<int>;
const QList<quint16> seeded {0x0001, 0x0018, 0x0008};
const Numbers seededRed {0, 19, 20, 35};

enum class Sequence { Load, ClearAll };
} // namespace

Q_DECLARE_METATYPE(Sequence)

class ErrorTracePortCloseTest : public QObject {
    Q_OBJECT
private slots:
    void endsWithItsSession_data()
    {
        QTest::addColumn<Sequence>("sequence");
        QTest::addColumn<int>("atRequest");
        QTest::addColumn<bool>("reopened");
        QTest::addColumn<QString>("said");
        const QString notRead = QStringLiteral("The port was closed: the fault history was not read.");
        const QString notCleared = QStringLiteral(
            "The port was closed: Clear All may not have been carried out; the indicators show the history from before.");
        const QString notReadAgain = QStringLiteral("The port was closed: the fault history was cleared but not read again.");
        for (const bool reopened : {false, true}) {
            const char *how = reopened ? "reopened onto another drive" : "closed";
            QTest::addRow("load, %s", how) << Sequence::Load << 1 << reopened << notRead;
            QTest::addRow("Clear All at its clear, %s", how) << Sequence::ClearAll << 1 << reopened << notCleared;
            QTest::addRow("Clear All at its read, %s", how) << Sequence::ClearAll << 2 << reopened << notReadAgain;
        }
    }
    void endsWithItsSession()
    {
        QFETCH(Sequence, sequence);
        QFETCH(int, atRequest);
        QFETCH(bool, reopened);
        QFETCH(QString, said);

        ErrorTraceRig rig(seeded);
        qsizetype start = 0;
        if (sequence == Sequence::ClearAll) {
            QVERIFY(rig.settleLoad());
            QCOMPARE(rig.redIndicators(), seededRed);
            start = rig.port.written.size();
            rig.clearAllButton()->click();
        }
        const qsizetype bytesAtClose = start + 8 * atRequest;
        for (int ms = 0; ms < 5000 && rig.port.written.size() < bytesAtClose; ++ms)
            rig.clock.advance(1);
        QCOMPARE(rig.port.written.size(), bytesAtClose);
        rig.port.close();
        std::unique_ptr<SimulatedDriveResponder> other;
        if (reopened) {
            rig.clock.advance(5);
            other = std::make_unique<SimulatedDriveResponder>(rig.port, rig.clock);
            other->model().seedFaultHistory({0x0002});
            rig.port.open(LineSettings {});
        }
        rig.clock.advance(3000);

        QCOMPARE(rig.port.written.size(), bytesAtClose);
        if (other)
            QCOMPARE(other->model().ram(16), quint16(0x0002));
        QCOMPARE(rig.messages.texts(), QStringList {said});
        QCOMPARE(rig.messages.shown[0].title, QStringLiteral("Port closed"));
        QVERIFY(!rig.timer1()->isActive());
        QVERIFY(!rig.window->isLoading());
        if (sequence == Sequence::ClearAll && atRequest == 1) {
            // The clear was never confirmed: the window shows the history it read and can try again.
            QCOMPARE(rig.redIndicators(), seededRed);
            QVERIFY(rig.window->isEnabled());
        } else {
            // No history to show: the window is there only to be closed.
            QVERIFY(!rig.window->isEnabled());
        }
        if (sequence == Sequence::ClearAll && atRequest == 2) {
            for (int reg = 16; reg <= 25; ++reg)
                QCOMPARE(rig.drive.model().ram(reg), quint16(0));
        }
    }
};

QTEST_MAIN(ErrorTracePortCloseTest)
#include "test_error_trace_port_close.moc"
