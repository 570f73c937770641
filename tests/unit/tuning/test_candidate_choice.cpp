/*
 * Checks how CandidateChoice picks among tuning results, each given as rise, overshoot percent and
 * an optional settling sample: choose() returns the chosen index, or nothing for an empty list,
 * limitNote() says which current-loop gain sat at a range edge, and ruleText() states the rule for
 * a target.
 */
#include "tuning/CandidateChoice.h"

#include <QTest>

using Figures = CandidateChoice::Figures;
Q_DECLARE_METATYPE(QList<Figures>)
Q_DECLARE_METATYPE(CurrentLoopGains)

// The rule that chooses among gains meeting a 5 % target: those within
// 3.3 % first, then the soonest settling (ties within 2 samples or 10 %),
// then the shortest rise.
class CandidateChoiceTest : public QObject {
    Q_OBJECT
private slots:
    void choosesByMarginSettlingThenRise_data()
    {
        QTest::addColumn<QList<Figures>>("candidates");
        // In the first row, 4.5 % overshoot is over 3.3 %, so the candidate with 0.6 % wins
        // despite its slower rise.
        QTest::addColumn<int>("chosen");
        // Rise, overshoot %, settling sample.
        QTest::newRow("a faster rise at the target's edge loses to one with margin that settles sooner")
            << QList<Figures> {{3.0f, 4.5f, 12}, {3.4f, 0.6f, 5}} << 1;
        QTest::newRow("with margin, the soonest settling wins over a faster rise")
            << QList<Figures> {{5.3f, 3.1f, 17}, {5.6f, 1.7f, 8}} << 1;
        // The soonest is 9, so 10 and 11 tie with it; 4.9 is the shortest rise.
        QTest::newRow("settling within 2 samples of the soonest: the shorter rise")
            << QList<Figures> {{5.7f, 0.0f, 9}, {5.6f, 1.3f, 10}, {4.9f, 2.0f, 11}} << 2;
        // 10 % of 60 is 6, so 65 ties and 70 does not; 27 is the shorter rise of the two.
        QTest::newRow("settling within 10 % of a late soonest: the shorter rise")
            << QList<Figures> {{30.0f, 0.0f, 60}, {27.0f, 1.0f, 65}, {20.0f, 3.0f, 70}} << 1;
        QTest::newRow("none with margin: the rule among all")
            << QList<Figures> {{3.0f, 4.9f, 20}, {3.2f, 4.0f, 9}} << 1;
        // nullopt settles after any numbered sample, so the candidate settling at 40 wins despite
        // its slower rise.
        QTest::newRow("one that settles only at the end counts as settling last")
            << QList<Figures> {{2.0f, 1.0f, std::nullopt}, {6.0f, 1.0f, 40}} << 1;
        QTest::newRow("a single candidate") << QList<Figures> {{8.0f, 2.0f, 30}} << 0;
    }
    void choosesByMarginSettlingThenRise()
    {
        QFETCH(QList<Figures>, candidates);
        QFETCH(int, chosen);
        QCOMPARE(CandidateChoice::choose(candidates, 5.0f), std::optional<int>(chosen));
    }

    // An empty list yields nullopt rather than an index.
    void nothingToChooseFrom() { QCOMPARE(CandidateChoice::choose({}, 5.0f), std::nullopt); }

    void saysWhenAGainLimitBoundedTheChoice_data()
    {
        QTest::addColumn<CurrentLoopGains>("gains");
        QTest::addColumn<QString>("note");
        QTest::newRow("both at the top") << CurrentLoopGains {3000, 1000}
                                         << "Kp and Ki at their limits (3000, 1000): the range bounded the choice";
        QTest::newRow("Kp at the top") << CurrentLoopGains {3000, 617} << "Kp at its limit (3000): the range bounded the choice";
        QTest::newRow("Ki at the top") << CurrentLoopGains {2242, 1000} << "Ki at its limit (1000): the range bounded the choice";
        // Kp's limits are 1 and 3000 and Ki's top is 1000; a Ki of 0 draws no note.
        QTest::newRow("Kp at the bottom") << CurrentLoopGains {1, 0} << "Kp at its limit (1): the range bounded the choice";
        QTest::newRow("within the ranges") << CurrentLoopGains {2523, 1000 - 1} << "";
    }
    void saysWhenAGainLimitBoundedTheChoice()
    {
        QFETCH(CurrentLoopGains, gains);
        QFETCH(QString, note);
        QCOMPARE(CandidateChoice::limitNote(gains), note);
    }

    void statesTheRule()
    {
        QCOMPARE(CandidateChoice::ruleText(5.0f),
                 QStringLiteral("the gains that meet the target with overshoot at most 3.3 % come first; among them the "
                                "soonest settling within 2 % (ties within 2 samples or 10 %), then the shortest rise"));
    }
};

QTEST_GUILESS_MAIN(CandidateChoiceTest)
#include "test_candidate_choice.moc"
