/*
 * Tests how a fault-history word is read. Only its low byte carries fault bits: bits 0 to 4 and 6
 * map to named kinds, while bits 5 and 7 map to nothing. Each kind also has a table row, a title
 * and a shown flag. FaultHistory::fromReply builds records from a function-3 reply made with
 * ReplyBytes, and gives nothing for a one-register or empty reply.
 */
#include <QList>

#include "ReplyBytes.h"
#include "errortrace/FaultHistory.h"

#include <QTest>

// What a history record means: the fault kinds in its low byte.
class FaultHistoryTest : public QObject {
    Q_OBJECT
private slots:
    void recordNames_data()
    {
        QTest::addColumn<quint16>("word");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("nothing") << quint16(0x0000) << QStringList {};
        QTest::newRow("over-current") << quint16(0x0001) << QStringList {"OverCurrent"};
        QTest::newRow("over-voltage") << quint16(0x0002) << QStringList {"OverVoltage"};
        // 0x0018 sets bits 3 and 4, so the names come out as PhaseErr and Stall, in bit order.
        QTest::newRow("phase error and stall") << quint16(0x0018) << QStringList {"PhaseErr", "Stall"};
        QTest::newRow("high byte only") << quint16(0x0100) << QStringList {};
        // The high byte is ignored even when all of it is set.
        QTest::newRow("high byte beside over-current") << quint16(0xFF01) << QStringList {"OverCurrent"};
        QTest::newRow("bit 5 carries nothing") << quint16(0x0020) << QStringList {};
        QTest::newRow("bit 7 carries nothing") << quint16(0x0080) << QStringList {};
        // 0x0044 sets bits 2 and 6.
        QTest::newRow("under-voltage and tracking error") << quint16(0x0044)
                                                           << QStringList {"UnderVoltage", "TrackingError"};
        // 0xFFFF yields exactly the six named kinds in bit order.
        QTest::newRow("every bit") << quint16(0xFFFF)
                                   << QStringList {"OverCurrent", "OverVoltage", "UnderVoltage", "PhaseErr",
                                                   "Stall", "TrackingError"};
    }
    void recordNames()
    {
        QFETCH(quint16, word);
        QFETCH(QStringList, names);
        QCOMPARE(FaultRecord {word}.faultNames(), names);
    }

    void kindsKeepTheirRowsAndTitles()
    {
        // Kinds are looked up by row: row 2 is under-voltage, which is not shown; tracking error
        // sits at row 6 with bit 6; and rows 5, 7 and 15 hold no kind.
        const FaultKindInfo *underVoltage = FaultKinds::atRow(2);
        QVERIFY(underVoltage);
        QCOMPARE(underVoltage->rowTitle, QStringLiteral("\u6B20  \u538B"));
        QVERIFY(!underVoltage->shown);
        const FaultKindInfo *tracking = FaultKinds::atRow(6);
        QVERIFY(tracking);
        QCOMPARE(tracking->rowTitle, QStringLiteral("\u8DDF\u8E2A\u8BEF\u5DEE"));
        QCOMPARE(tracking->bit, 6);
        QVERIFY(!FaultKinds::atRow(5));
        QVERIFY(!FaultKinds::atRow(7));
        QVERIFY(!FaultKinds::atRow(15));
        QCOMPARE(FaultKinds::atRow(4)->name, QStringLiteral("Stall"));
    }

    // Record k is register 16 + k, in the order the reply carries them.
    void readFromTheReply()
    {
        // Record 9 holds 0x0010, bit 4 alone, and so names Stall.
        const QByteArray reply
            = ReplyBytes::readReply({0x0001, 0x0018, 0x0100, 0, 0, 0, 0, 0, 0, 0x0010});
        const auto history = FaultHistory::fromReply(reply);
        QVERIFY(history);
        QCOMPARE(history->record(0).faultNames(), QStringList {"OverCurrent"});
        QCOMPARE(history->record(1).faultNames(), (QStringList {"PhaseErr", "Stall"}));
        QVERIFY(history->record(2).faults().isEmpty());
        QCOMPARE(history->record(9).faultNames(), QStringList {"Stall"});
        QVERIFY(!history->isClear());

        // A history is clear when no record names a fault, so high-byte bits and bits 5 and 7
        // (0x0020, 0x00A0) do not count.
        const auto clear = FaultHistory::fromReply(ReplyBytes::readReply({0x0100, 0x0020, 0x00A0, 0, 0, 0, 0, 0, 0, 0}));
        QVERIFY(clear);
        QVERIFY(clear->isClear());
    }

    void shortReplyGivesNoHistory()
    {
        // Neither a one-register reply nor an empty one gives a history.
        QVERIFY(!FaultHistory::fromReply(ReplyBytes::readReply({0x0001})));
        QVERIFY(!FaultHistory::fromReply(QByteArray()));
    }
};

QTEST_GUILESS_MAIN(FaultHistoryTest)
#include "test_fault_history.moc"
