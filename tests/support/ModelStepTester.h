#pragma once

#include "CurrentLoopModel.h"
#include "tuning/StepTester.h"
#include "tuning/TuneTarget.h"

#include <QList>
#include <optional>

// Step tests on the simulated drive's physics without the line, for a search
// that needs no exchanges and for the brute-force comparison.
class ModelStepTester final : public StepTester {
public:
    ModelStepTester(double resistanceOhm, double inductanceH, float testCurrent);

    // A drive the tool does not know: its gain scaling and computation delay.
    void setLoop(double scale, int delaySamples);
    // Every run gets fresh noise, starting from seed (as the simulated drive's captures).
    void setFreshNoise(quint32 seed);
    void setTestCurrent(float testCurrent) { m_testCurrent = testCurrent; }

    QCoro::Task<std::optional<QVector<float>>> run(CurrentLoopGains gains) override;
    // The response as a capture of the drive shows it, in amperes.
    QVector<float> response(CurrentLoopGains gains) const;

    QList<CurrentLoopGains> tested;

    struct GridBest {
        CurrentLoopGains gains;
        float riseSamples = 0;
    };
    // The shortest rise among the gains of a grid over Kp 0-3000 and Ki
    // 0-1000 that meet the target.
    // With alsoAtAThird, only gains that also stay within the overshoot at a
    // third of the test current count (gains that rely on the bridge's
    // voltage limit do not).
    std::optional<GridBest> bruteForceBest(const TuneTarget &target, int kpStep = 50, int kiStep = 20,
                                           bool alsoAtAThird = false) const;

    // Over a finer grid (Kp 1-3000 by 4 %, Ki 0 and 1-1000 by 6 %) of gains
    // that meet the target and stay within the overshoot at a third of the
    // test current: the shortest rise, and the pair the tuning's own choice
    // rule (CandidateChoice) takes among them.
    struct GridChoice {
        std::optional<GridBest> fastest;
        std::optional<GridBest> byRule;
    };
    GridChoice fineGrid(const TuneTarget &target) const;

private:
    QVector<float> responseWith(CurrentLoopGains gains, quint32 seed) const;

    CurrentLoopModel m_model;
    std::optional<quint32> m_seed;
    double m_resistanceOhm;
    float m_testCurrent;
};
