/*
 * Data-driven tests check that parseFaultHistory turns a comma-separated list of decimal or
 * 0x-prefixed hex values into 16-bit records, and that it refuses bad lists with an exact message.
 * Each accepted row pairs input text with the list it must yield. Each refused row pairs input
 * text with the error string the parser writes through its out-parameter.
 */
#include "FaultHistoryOption.h"

#include <QTest>

using Records = QList<quint16>;
// Registering QList<quint16> as a metatype lets it serve as a QTest column type and be read back
// with QFETCH.
Q_DECLARE_METATYPE(Records)

// The fault history a user hands the simulated drive on its command line.
class FaultHistoryOptionTest : public QObject {
    Q_OBJECT
private slots:
    void accepted_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Records>("records");
        QTest::newRow("hex") << "0x0001,0x0018" << Records {0x0001, 0x0018};
        QTest::newRow("decimal") << "1,24" << Records {1, 24};
        // Spaces around items are trimmed, a capital 0X prefix is accepted, and 65535 is the top
        // of the range in either base.
        QTest::newRow("mixed, spaces, capitals") << " 0X00ff , 65535" << Records {0x00FF, 0xFFFF};
        // Ten records is the most accepted; the "eleven" row below is refused.
        QTest::newRow("ten") << "1,2,3,4,5,6,7,8,9,10" << Records {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    }
    void accepted()
    {
        QFETCH(QString, text);
        QFETCH(Records, records);
        QString error;
        const auto parsed = parseFaultHistory(text, &error);
        // QVERIFY2 prints the parser's own reason if valid text is refused.
        QVERIFY2(parsed, qPrintable(error));
        QCOMPARE(*parsed, records);
    }

    void refused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("eleven") << "1,2,3,4,5,6,7,8,9,10,11"
                                << "the drive keeps at most 10 fault records, 11 were given";
        QTest::newRow("above 16 bits") << "0x10000" << "\"0x10000\" is not a 16-bit value (0 to 65535, or 0x0000 to 0xFFFF)";
        QTest::newRow("decimal above 16 bits") << "1,65536" << "\"65536\" is not a 16-bit value (0 to 65535, or 0x0000 to 0xFFFF)";
        QTest::newRow("negative") << "-1" << "\"-1\" is not a 16-bit value (0 to 65535, or 0x0000 to 0xFFFF)";
        QTest::newRow("word") << "stall" << "\"stall\" is not a 16-bit value (0 to 65535, or 0x0000 to 0xFFFF)";
        // An empty item between commas is refused rather than skipped, and the message shows it as
        // "".
        QTest::newRow("empty item") << "1,,2" << "\"\" is not a 16-bit value (0 to 65535, or 0x0000 to 0xFFFF)";
        QTest::newRow("bare prefix") << "0x" << "\"0x\" is not a 16-bit value (0 to 65535, or 0x0000 to 0xFFFF)";
        // A number too large for any integer type gets the same range message, not a separate
        // overflow error.
        QTest::newRow("huge") << "99999999999999999999" << "\"99999999999999999999\" is not a 16-bit value (0 to 65535, or 0x0000 to 0xFFFF)";
    }
    void refused()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QString reason;
        QVERIFY(!parseFaultHistory(text, &reason));
        QCOMPARE(reason, error);
    }
};

QTEST_GUILESS_MAIN(FaultHistoryOptionTest)
#include "test_fault_history_option.moc"
