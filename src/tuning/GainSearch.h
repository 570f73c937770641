#pragma once

#include "tuning/CurrentLoopGains.h"
#include "tuning/LoopFit.h"
#include "tuning/TuneTarget.h"

#include <QCoroTask>
#include <QList>
#include <QVector>
#include <functional>
#include <optional>

class StepTester;

// The guided search for current-loop gains that meet an overshoot target,
// with a bounded number of step tests.
//
// First identify, design, verify: one step (the starting gains, changed when
// the step crawls or rings hard) is fitted by a small model of the closed
// loop in register units (LoopFit), gains are designed on it offline with a
// margin below the target (LoopDesign), and one step verifies them and a
// second confirms them before they count as chosen. A miss refits with all
// captures and designs again. When the designs missed and nothing met the
// target, Ki is bisected at the designs' highest Kp between an end short of
// the step and one beyond it (a slow loop ends within 1 % only in a narrow
// band of Ki). Only when the model does not describe the drive (its
// residual), or the designs and that bisection find nothing, does the search
// below take the tests that are left, without a model of the motor:
//
// 1. Kp, at the starting Ki, is raised geometrically from the starting value
//    until the overshoot passes the target or the rise stops improving, then
//    the last good and the first bad value are bisected. When a lower Kp only
//    makes the overshoot worse, the integral is the cause: Kp is searched
//    again with Ki at 0.
// 2. Ki, at that Kp, is raised the same way as far as the overshoot allows;
//    if the end of the window then lies more than 1 % above the step, Ki is
//    bisected down on the sign of that error.
// 3. When no candidate meets the target yet, Ki is bisected at the highest Kp
//    between a step that ends below the level (or still creeps up to it) and
//    one that ends more than 1 % above it: on a slow loop only a narrow band
//    of Ki ends within 1 % before the capture does.
// 4. The tests left go to a compass search around the best candidate: both
//    gains multiplied by a factor, then each gain multiplied and divided by
//    it; the first better candidate becomes the centre, and when none is
//    better the factor shrinks from 2 towards 1.1.
//
// A candidate that rings is stepped back from at once (a third of the gain);
// one beyond the target but not ringing, by half. Gains stay within Kp 1-3000
// and Ki 0-1000; no gain pair is tested twice. Among the candidates that meet
// the target, CandidateChoice's rule chooses (margin, settling, then rise).
class GainSearch {
public:
    static constexpr int kpMin = 1; // a Start writes Kp 0 as 1
    static constexpr int kpMax = 3000;
    static constexpr int kiMax = 1000;
    static constexpr int defaultMaxTests = 20;

    struct Candidate {
        CurrentLoopGains gains;
        QVector<float> response;
        TuneTarget::Judgement judgement;
    };

    enum class End {
        Finished,    // the method ran to its end
        TestsSpent,  // the test budget ended it
        Interrupted, // a step test did not complete (stopped, or an exchange gave up)
    };

    explicit GainSearch(TuneTarget target, int maxTests = defaultMaxTests);

    // Told of each candidate as soon as it has been measured.
    void setCandidateObserver(std::function<void(const Candidate &)> observer) { m_observer = std::move(observer); }
    // Told of every fit of the model to the captures.
    void setModelObserver(std::function<void(const LoopFit::Result &)> observer) { m_modelObserver = std::move(observer); }
    // Told of the gains designed on the model and the response it predicts for them.
    void setDesignObserver(std::function<void(CurrentLoopGains, const QVector<float> &)> observer)
    {
        m_designObserver = std::move(observer);
    }
    // Told of a change of plan ("the identification step crawls: ...").
    void setNoteObserver(std::function<void(const QString &)> observer) { m_noteObserver = std::move(observer); }

    // Off: only the search without a model runs (to compare the two).
    void setIdentifyFirst(bool on) { m_identifyFirst = on; }

    QCoro::Task<End> run(StepTester &tester, CurrentLoopGains starting);

    const TuneTarget &target() const { return m_target; }
    int maxTests() const { return m_maxTests; }
    const QList<Candidate> &candidates() const { return m_candidates; }
    // The chosen candidate: the designed gains once a re-test confirmed
    // them; else the one CandidateChoice chooses among the candidates that
    // meet the target, of gains no capture of which missed it.
    std::optional<int> best() const;
    // The last fit of the model, if one was made.
    const std::optional<LoopFit::Result> &model() const { return m_model; }

    static CurrentLoopGains withinRanges(CurrentLoopGains gains);
    // A miss that more Ki would mend: within the overshoot, its end below the
    // step by more than 1 %, or still creeping up to it.
    static bool endsShort(const TuneTarget &target, const TuneTarget::Judgement &j);

private:
    enum class Axis { Kp, Ki };
    static CurrentLoopGains along(Axis axis, int value, int other);

    // The judgement of these gains (each measured once); nothing when no more tests may run.
    QCoro::Task<std::optional<TuneTarget::Judgement>> test(CurrentLoopGains gains);
    // A new step test of these gains even when they were measured before.
    QCoro::Task<std::optional<TuneTarget::Judgement>> retest(CurrentLoopGains gains);
    // Identify, design, verify; true when designed gains were confirmed.
    QCoro::Task<bool> identifyDesignVerify(CurrentLoopGains starting);
    QCoro::Task<bool> identify(CurrentLoopGains starting);
    QList<LoopFit::Capture> captures() const;
    // The verifying step's figures are the model's prediction within its noise.
    bool asPredicted(const StepMetrics &predicted, const StepMetrics &measured) const;
    bool refit();
    bool standsOnRefit(CurrentLoopGains gains, float extraMargin);
    // Every capture fitted was shaped by the voltage limit for several samples.
    bool delayHidden() const;
    QList<LoopModel> unresolvedDelays() const;
    void note(const QString &text);
    QCoro::Task<> confirmBest();
    bool missedOnce(CurrentLoopGains gains) const;
    QCoro::Task<std::optional<int>> climb(Axis axis, int start, int other, bool untilRiseStalls);
    QCoro::Task<> settleIntegral(int kp, int ki);
    // Where nothing meets the target, Ki bisected between a step whose end
    // still lies below the level and one whose end lies above it.
    QCoro::Task<> bracketEnd(std::optional<int> atKp = std::nullopt);
    QCoro::Task<> polish();
    // The best candidate within the overshoot, meeting the target or not.
    std::optional<int> bestSoFar() const;
    const Candidate *measured(CurrentLoopGains gains) const;
    static bool better(const TuneTarget::Judgement &a, const TuneTarget::Judgement &b);
    bool over() const { return m_end.has_value(); }

    TuneTarget m_target;
    int m_maxTests;
    StepTester *m_tester = nullptr;
    std::function<void(const Candidate &)> m_observer;
    std::function<void(const LoopFit::Result &)> m_modelObserver;
    std::function<void(CurrentLoopGains, const QVector<float> &)> m_designObserver;
    std::function<void(const QString &)> m_noteObserver;
    QList<Candidate> m_candidates;
    std::optional<LoopFit::Result> m_model;
    // The highest Kp of the gains designed on the model: where the band of Ki
    // that ends within 1 % is widest.
    std::optional<int> m_designedKp;
    std::optional<int> m_confirmed;
    // Identification steps that rang hard or saturated: left out of the fit.
    QList<int> m_notForFit;
    qsizetype m_fittedCandidates = 0;
    std::optional<End> m_end;
    bool m_identifyFirst = true;
};
