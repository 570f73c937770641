/*
 * Checks how Numbers turns floats into text for the windows and for parameter files, how it reads
 * text back into numbers, and how the rows of parameterSet() convert between register words and
 * shown values. Rows 2 and 19 are scaled by 1024, so a word of 1024 shows as 1; the other rows
 * used here hold the word as it is. The round-trip slot walks every word of the documented ranges
 * of both scaled rows. For each word it checks that the written text gives back the same word and
 * that the text has the fewest decimals that do so.
 */
#include "params/DriveUnits.h"
#include "params/Numbers.h"
#include "params/ParameterSet.h"

#include <QTest>

#include <optional>

// Registers the optional types so that QTest::addColumn and QFETCH can carry them; an empty
// optional stands for text that is no number, or a value that has no register word.
Q_DECLARE_METATYPE(std::optional<float>)
Q_DECLARE_METATYPE(std::optional<quint16>)

// Numbers as the windows show, read and store them, and the register scaling.
class ParamNumbersTest : public QObject {
    Q_OBJECT
private slots:
    void shortestText_data()
    {
        // The expected texts keep seven significant digits: 1234567 stays whole, 12345678 turns to
        // exponent form rounded to seven digits, and 1/3 shows as 0.3333333.
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("integer") << 1000.0f << "1000";
        QTest::newRow("two decimals") << 1.05f << "1.05";
        QTest::newRow("below one") << 0.5f << "0.5";
        // 0.12f is not exact in binary, yet the text must show none of that error's trailing
        // digits.
        QTest::newRow("rounded current") << 0.12f << "0.12";
        QTest::newRow("register max") << 65535.0f << "65535";
        QTest::newRow("zero") << 0.0f << "0";
        QTest::newRow("negative") << -2.5f << "-2.5";
        QTest::newRow("seven digits") << 1234567.0f << "1234567";
        QTest::newRow("eight digits") << 12345678.0f << "1.234568E+07";
        QTest::newRow("third") << 1.0f / 3.0f << "0.3333333";
    }
    void shortestText()
    {
        QFETCH(float, value);
        QFETCH(QString, text);
        QCOMPARE(Numbers::shortestText(value), text);
    }

    void parameterFileText_data()
    {
        // File text puts a blank on each side of a value that is not negative, and a minus sign
        // takes the place of the leading blank; values below one lose their leading zero, as .5
        // and -.5 show.
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("integer") << 1000.0f << " 1000 ";
        QTest::newRow("half") << 0.5f << " .5 ";
        QTest::newRow("negative half") << -0.5f << "-.5 ";
        QTest::newRow("zero") << 0.0f << " 0 ";
        QTest::newRow("current") << 1.5f << " 1.5 ";
        QTest::newRow("negative") << -3.0f << "-3 ";
    }
    void parameterFileText()
    {
        QFETCH(float, value);
        QFETCH(QString, text);
        QCOMPARE(Numbers::parameterFileText(value), text);
    }

    void parseNumber_data()
    {
        // Blanks around the number, a tab, a leading plus, an exponent and a missing leading zero
        // are all accepted. Leftover letters, a second point, or a value beyond single precision
        // give no value at all.
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<float>>("value");
        QTest::newRow("no leading zero") << ".5" << std::optional<float>(0.5f);
        QTest::newRow("blanks around") << " .5 " << std::optional<float>(0.5f);
        QTest::newRow("leading zero") << "0.5" << std::optional<float>(0.5f);
        QTest::newRow("negative") << "-3" << std::optional<float>(-3.0f);
        QTest::newRow("plus") << "+2" << std::optional<float>(2.0f);
        QTest::newRow("exponent") << "1E+03" << std::optional<float>(1000.0f);
        QTest::newRow("tab") << "\t7" << std::optional<float>(7.0f);
        QTest::newRow("empty") << "" << std::optional<float>();
        QTest::newRow("blank") << "  " << std::optional<float>();
        QTest::newRow("word") << "abc" << std::optional<float>();
        QTest::newRow("trailing letters") << "12abc" << std::optional<float>();
        QTest::newRow("two points") << "1.2.3" << std::optional<float>();
        // 1e40 is larger than the largest float, about 3.4e38, so it must be refused.
        QTest::newRow("beyond single") << "1e40" << std::optional<float>();
    }
    void parseNumber()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<float>, value);
        QCOMPARE(Numbers::parseNumber(text), value);
    }

    void leadingNumber_data()
    {
        // Unlike parseNumber, this reads only the number at the start of the text and ignores the
        // rest, giving 0 when no number starts it; "1e" stops before the exponent that has no
        // digits and gives 1.
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("letters after") << "12abc" << 12.0;
        QTest::newRow("two points") << "1.2.3" << 1.2;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("no number") << "abc" << 0.0;
        QTest::newRow("blanks before") << "  7" << 7.0;
        QTest::newRow("negative") << "-1.5x" << -1.5;
        QTest::newRow("no leading zero") << ".5" << 0.5;
        QTest::newRow("dangling exponent") << "1e" << 1.0;
    }
    void leadingNumber()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        QCOMPARE(Numbers::leadingNumber(text), value);
    }

    void roundingAndFixedFormat()
    {
        // 0.125 is exact in binary, so rounding it to two decimals is a true tie and goes to the
        // even digit, 0.12; 0.375 ties to 0.38. fixedTwoDecimals gives 0.13 for the same 0.125, so
        // the two functions do not share one tie rule.
        QCOMPARE(Numbers::roundHalfEven(0.125, 2), 0.12);
        QCOMPARE(Numbers::roundHalfEven(0.375, 2), 0.38);
        QCOMPARE(Numbers::roundHalfEven(1030.0 / 1024.0, 2), 1.01);
        QCOMPARE(Numbers::fixedTwoDecimals(8397.0 / 1024.0), QStringLiteral("8.20"));
        QCOMPARE(Numbers::fixedTwoDecimals(0.0), QStringLiteral("0.00"));
        QCOMPARE(Numbers::fixedTwoDecimals(65535.0 / 1024.0), QStringLiteral("64.00"));
        QCOMPARE(Numbers::fixedTwoDecimals(0.125), QStringLiteral("0.13"));
    }

    // What the parameter window shows for a register word of a row.
    void displayValue_data()
    {
        // Words of row 2 are divided by 1024 and rounded half to even at two decimals: 128 gives
        // 0.125, a tie, shown as 0.12, and 1030 gives about 1.0059, shown as 1.01. Plain rows show
        // the word unsigned, so 40000 stays positive.
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("word");
        QTest::addColumn<QString>("shown");
        QTest::newRow("current tie to even") << 2 << 128 << "0.12";
        QTest::newRow("current one and a half") << 2 << 1536 << "1.5";
        QTest::newRow("current 1030") << 2 << 1030 << "1.01";
        QTest::newRow("resistance default") << 19 << 2048 << "2";
        QTest::newRow("plain, above 32767") << 0 << 40000 << "40000";
        QTest::newRow("plain max") << 14 << 65535 << "65535";
    }
    void displayValue()
    {
        QFETCH(int, row);
        QFETCH(int, word);
        QFETCH(QString, shown);
        QCOMPARE(Numbers::shortestText(parameterSet()[row].displayValue(quint16(word))), shown);
    }

    // The word a shown value goes to the drive as; nothing when it cannot.
    void registerWord_data()
    {
        // A shown value of row 2 is multiplied by 1024 and rounded: 1.01 gives 1034.24, so 1034;
        // 1.05 gives 1075.2, so 1075; 63.99 gives 65525.76, so 65526; 100 gives 102400, which no
        // word holds. Plain rows round half to even, so 2.5 gives 2; -0.5 rounds to 0 first and is
        // kept, while -3 and 70000 give nothing.
        QTest::addColumn<int>("row");
        QTest::addColumn<float>("shown");
        QTest::addColumn<std::optional<quint16>>("word");
        QTest::newRow("current default") << 2 << 1.0f << std::optional<quint16>(1024);
        QTest::newRow("resistance default") << 19 << 2.0f << std::optional<quint16>(2048);
        QTest::newRow("1.01 A written back") << 2 << 1.01f << std::optional<quint16>(1034);
        QTest::newRow("1.05 A") << 2 << 1.05f << std::optional<quint16>(1075);
        QTest::newRow("plain tie to even") << 0 << 2.5f << std::optional<quint16>(2);
        QTest::newRow("plain max") << 0 << 65535.0f << std::optional<quint16>(65535);
        QTest::newRow("negative") << 0 << -3.0f << std::optional<quint16>();
        QTest::newRow("above max") << 0 << 70000.0f << std::optional<quint16>();
        QTest::newRow("current of 100 A") << 2 << 100.0f << std::optional<quint16>();
        QTest::newRow("current just fits") << 2 << 63.99f << std::optional<quint16>(65526);
        QTest::newRow("rounds below zero") << 0 << -0.5f << std::optional<quint16>(0);
    }
    void registerWord()
    {
        QFETCH(int, row);
        QFETCH(float, shown);
        QFETCH(std::optional<quint16>, word);
        QCOMPARE(parameterSet()[row].registerWord(shown), word);
    }

    // Every word of the documented ranges of both scaled rows survives the
    // trip through a file or an output: written with the fewest decimals that
    // give it back, read and scaled back to the same word.
    void everyScaledWordSurvivesItsText_data()
    {
        // The bounds are the documented ranges times 1024, rounded: 0.1 A is 102.4, so 102, and
        // 8.2 A is 8396.8, so 8397; 0.2 ohm is 204.8, so 205, and 20 ohm is 20480.
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("lowest");
        QTest::addColumn<int>("highest");
        // "0.1--8.2 Unit0.1A" and "0.2~20 ohm" in register units.
        QTest::newRow("peak current") << 2 << 102 << 8397;
        QTest::newRow("resistance") << 19 << 205 << 20480;
    }
    void everyScaledWordSurvivesItsText()
    {
        QFETCH(int, row);
        QFETCH(int, lowest);
        QFETCH(int, highest);
        const ParameterInfo &parameter = parameterSet()[row];
        for (int word = lowest; word <= highest; ++word) {
            // exactValue is the unrounded word divided by 1024, and it must map straight back to
            // the same word.
            const float value = parameter.exactValue(quint16(word));
            QCOMPARE(parameter.registerWord(value), std::optional<quint16>(quint16(word)));
            const QString text = parameter.exactText(value);
            const std::optional<float> read = Numbers::parseNumber(text);
            QVERIFY2(read && parameter.registerWord(*read) == quint16(word), qPrintable(QStringLiteral("%1: %2").arg(word).arg(text)));
            const std::optional<float> fromFile = Numbers::parseNumber(parameter.fileText(value));
            QVERIFY2(fromFile && parameter.registerWord(*fromFile) == quint16(word), qPrintable(parameter.fileText(value)));
            // Fewest: one decimal less gives another word.
            const qsizetype point = text.indexOf(QLatin1Char('.'));
            // Only texts with a point are checked for length. A trailing zero would already be one
            // decimal too many, and one decimal fewer must land on another word.
            if (point >= 0) {
                const int decimals = int(text.size() - point - 1);
                QVERIFY(!text.endsWith(QLatin1Char('0')));
                // Reformats the exact value with one decimal fewer in fixed notation and reads it
                // back as a float, the way a shorter text would be read.
                const float shorter = float(QString::number(double(value), 'f', decimals - 1).toDouble());
                QVERIFY2(parameter.registerWord(shorter) != quint16(word), qPrintable(text));
            }
            // The grid keeps showing two decimals, a tie to the even digit.
            QCOMPARE(Numbers::shortestText(parameter.shownValue(value)),
                     Numbers::shortestText(float(Numbers::roundHalfEven(word / 1024.0, 2))));
        }
    }

    // The documented values keep their documented texts.
    void documentedScaledTexts_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("word");
        // 1030 / 1024 is about 1.00586: the file keeps three decimals, 1.006, the fewest that give
        // back 1030, while the grid rounds to 1.01. 1500 / 1024 is about 1.4648, written as 1.465
        // and shown as 1.46.
        QTest::addColumn<QString>("fileText");
        QTest::addColumn<QString>("shown");
        QTest::newRow("1030") << 2 << 1030 << " 1.006 " << "1.01";
        QTest::newRow("current default") << 2 << 1024 << " 1 " << "1";
        QTest::newRow("one and a half") << 2 << 1536 << " 1.5 " << "1.5";
        QTest::newRow("tie to even") << 2 << 128 << " .125 " << "0.12";
        QTest::newRow("resistance default") << 19 << 2048 << " 2 " << "2";
        QTest::newRow("resistance half") << 19 << 512 << " .5 " << "0.5";
        QTest::newRow("resistance 1500") << 19 << 1500 << " 1.465 " << "1.46";
    }
    void documentedScaledTexts()
    {
        QFETCH(int, row);
        QFETCH(int, word);
        QFETCH(QString, fileText);
        QFETCH(QString, shown);
        const ParameterInfo &parameter = parameterSet()[row];
        QCOMPARE(parameter.fileText(parameter.exactValue(quint16(word))), fileText);
        QCOMPARE(Numbers::shortestText(parameter.displayValue(quint16(word))), shown);
        // Two decimals typed by hand read as they always did.
        QCOMPARE(parameter.fileText(1.05f), QStringLiteral(" 1.05 "));
        QCOMPARE(parameter.registerWord(*Numbers::parseNumber(QStringLiteral(" 1.01 "))), std::optional<quint16>(1034));
    }

    void driveUnitsInSinglePrecision()
    {
        // toDriveUnits multiplies by 1024 in single precision, so 1.05f becomes 1075.2f;
        // fromDriveUnits divides 8397 by 1024 in the same precision.
        QCOMPARE(toDriveUnits(1.05f), 1075.2f);
        QCOMPARE(fromDriveUnits(8397.0f), 8397.0f / 1024.0f);
    }
};

// Runs the slots without a GUI application object; the moc include that follows supplies the
// meta-object code for the Q_OBJECT class declared in this source file.
QTEST_GUILESS_MAIN(ParamNumbersTest)
#include "test_param_numbers.moc"
