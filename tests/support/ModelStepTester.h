#pragma once

#include "CurrentLoopModel.h"
#include "tuning/StepTester.h"
#include "tuning/TuneTarget.h"

#include <QList>

// Step tests on the simulated drive's physics without the line, for a search
// that needs no exchanges and for the brute-force comparison.
class ModelStepTester final : public StepTester {
public:
    ModelStepTester(double resistanceOhm, double inductanceH, float testCurrent);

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
    std::optional<GridBest> bruteForceBest(const TuneTarget &target, int kpStep = 50, int kiStep = 20) const;

private:
    CurrentLoopModel m_model;
    double m_resistanceOhm;
    float m_testCurrent;
};
