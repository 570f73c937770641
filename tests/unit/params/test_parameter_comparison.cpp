#include "params/Numbers.h"
#include "params/ParameterComparison.h"

#include <QTest>

// A parameter set beside the drive, compared as the words writing it sends.
class ParameterComparisonTest : public QObject {
    Q_OBJECT
private slots:
    void comparedAsRegisterWords_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("value");      // as a file or the grid holds it
        QTest::addColumn<int>("driveWord");
        QTest::addColumn<bool>("differs");
        QTest::newRow("0.1 A and 0.10 A are both 102") << 2 << "0.10" << 102 << false;
        QTest::newRow("1.01 A goes out as 1034, not the 1030 it was read from") << 2 << "1.01" << 1030 << true;
        QTest::newRow("1.01 A held as 1034") << 2 << "1.01" << 1034 << false;
        QTest::newRow("0.5 ohm is 512") << 19 << ".5" << 512 << false;
        QTest::newRow("a plain value rounds: 10.4 is 10") << 0 << "10.4" << 10 << false;
        QTest::newRow("a tie goes to the even word: 10.5 is 10") << 0 << "10.5" << 11 << true;
        QTest::newRow("unsigned: 40000") << 11 << "40000" << 40000 << false;
        QTest::newRow("70 A fits no register") << 2 << "70" << 0 << true;
    }
    void comparedAsRegisterWords()
    {
        QFETCH(int, row);
        QFETCH(QString, value);
        QFETCH(int, driveWord);
        QFETCH(bool, differs);
        ParameterValues values = parameterDefaults();
        values[size_t(row)] = *Numbers::parseNumber(value);
        std::array<quint16, parameterCount> driveWords {};
        for (int r = 0; r < parameterCount; ++r)
            driveWords[size_t(r)] = *parameterSet()[r].registerWord(parameterDefaults()[size_t(r)]);
        driveWords[size_t(row)] = quint16(driveWord);

        const ParameterComparison comparison(parameterNames(), values, driveWords);
        QCOMPARE(comparison.differs(row), differs);
        QCOMPARE(comparison.differingRows(), differs ? QList<int> {row} : QList<int> {});
    }

    // A register the read-back did not reach is never taken as agreeing, and
    // the drive's values are not offered until every one is known.
    void aRegisterNotReadBackDiffers()
    {
        std::array<quint16, parameterCount> driveWords {};
        driveWords[2] = 1030;
        ParameterComparison comparison(parameterNames(), ParameterValues {}, driveWords);
        // Taken into the grid, the drive's value writes back the word it came from.
        QCOMPARE(parameterSet()[2].registerWord(comparison.driveValues()->at(2)), std::optional<quint16>(1030));

        std::array<std::optional<quint16>, parameterCount> readBack {};
        readBack[0] = 0;
        readBack[3] = 0;
        comparison.recordWrite({0, 1, 3}, {3}, readBack);
        QVERIFY(!comparison.differs(0));
        QVERIFY(comparison.differs(1));
        QVERIFY(comparison.row(1).written);
        // A write that gave up is never counted as written, whatever the read-back says.
        QVERIFY(!comparison.row(3).written);
        QVERIFY(comparison.row(3).notTaken);
        QCOMPARE(comparison.rowsNotTaken(), QList<int> {3});
        QCOMPARE(ParameterComparison::rowName(3), QStringLiteral("MircoStep (register 32)"));
        QVERIFY(!comparison.everyDriveWordKnown());
        QVERIFY(!comparison.driveValues());
    }
};

QTEST_GUILESS_MAIN(ParameterComparisonTest)
#include "test_parameter_comparison.moc"
