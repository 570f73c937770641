/*
 * Stands in for the drive's step test using the current-loop model. run() returns the simulated
 * step response in amperes, and a seed set by setFreshNoise gives each run new noise.
 * bruteForceBest and fineGrid sweep GainSearch's gain ranges on the fixed first seed. They judge
 * each pair against the target and, for fineGrid and optionally bruteForceBest, also check the
 * overshoot of a copy running at a third of the current.
 */
#include "ModelStepTester.h"

#include "tuning/CandidateChoice.h"
#include "tuning/GainSearch.h"

#include <algorithm>

ModelStepTester::ModelStepTester(double resistanceOhm, double inductanceH, float testCurrent)
    : m_resistanceOhm(resistanceOhm)
    , m_testCurrent(testCurrent)
{
    m_model.inductanceH = inductanceH;
}

void ModelStepTester::setLoop(double scale, int delaySamples)
{
    m_model.loopScale = scale;
    m_model.loopDelaySamples = delaySamples;
}

void ModelStepTester::setFreshNoise(quint32 seed)
{
    m_seed = seed;
}

QVector<float> ModelStepTester::response(CurrentLoopGains gains) const
{
    return responseWith(gains, CurrentLoopModel::firstNoiseSeed);
}

QVector<float> ModelStepTester::responseWith(CurrentLoopGains gains, quint32 seed) const
{
    // As the drive's register 4 receives it: amperes x 1024, rounded.
    const double amplitude = std::lround(m_testCurrent * 1024.0) / 1024.0;
    const QVector<qint16> samples = m_model.stepResponse(quint16(gains.kp), quint16(gains.ki), amplitude, m_resistanceOhm, seed);
    QVector<float> amperes;
    amperes.reserve(samples.size());
    for (const qint16 sample : samples)
        amperes.append(float(sample) / 1024.0f);
    return amperes;
}

QCoro::Task<std::optional<QVector<float>>> ModelStepTester::run(CurrentLoopGains gains)
{
    tested.append(gains);
    // Without a seed, every run uses the model's first noise seed, so repeated runs with the same
    // gains match exactly.
    if (!m_seed)
        co_return response(gains);
    const quint32 seed = *m_seed;
    // The seed is advanced by a linear congruential step after being read, so the first run uses
    // exactly the seed that was set.
    m_seed = seed * 747796405u + 2891336453u;
    co_return responseWith(gains, seed);
}

std::optional<ModelStepTester::GridBest> ModelStepTester::bruteForceBest(const TuneTarget &target, int kpStep,
                                                                         int kiStep, bool alsoAtAThird) const
{
    // The copy keeps the model and resistance; only the current changes, and response() ignores
    // the fresh-noise seed.
    ModelStepTester third = *this;
    third.m_testCurrent = m_testCurrent / 3.0f;
    TuneTarget thirdTarget = target;
    thirdTarget.testCurrent = third.m_testCurrent;
    std::optional<GridBest> best;
    // The first step is one shorter, so kp visits kpMin, kpMin + kpStep − 1, then goes up by
    // kpStep from there.
    for (int kp = GainSearch::kpMin; kp <= GainSearch::kpMax; kp += (kp == GainSearch::kpMin ? kpStep - 1 : kpStep)) {
        for (int ki = 0; ki <= GainSearch::kiMax; ki += kiStep) {
            const TuneTarget::Judgement j = target.judge(response({kp, ki}));
            // Only a strictly shorter rise replaces the best, so ties keep the earlier pair (lower
            // kp, then lower ki); the check at a third runs only for pairs that would improve.
            if (!j.meetsTarget || (best && *j.metrics.riseSamples >= best->riseSamples))
                continue;
            if (alsoAtAThird && !thirdTarget.judge(third.response({kp, ki})).withinOvershoot)
                continue;
            best = GridBest {{kp, ki}, *j.metrics.riseSamples};
        }
    }
    return best;
}

ModelStepTester::GridChoice ModelStepTester::fineGrid(const TuneTarget &target) const
{
    ModelStepTester third = *this;
    third.m_testCurrent = m_testCurrent / 3.0f;
    TuneTarget thirdTarget = target;
    thirdTarget.testCurrent = third.m_testCurrent;
    QList<GridBest> meeting;
    QList<CandidateChoice::Figures> figures;
    // The grid grows kp by 4 % with a floor of +1: 100 goes to 104, while 10 goes to 11.
    for (int kp = GainSearch::kpMin; kp <= GainSearch::kpMax; kp = std::max(kp + 1, int(kp * 1.04))) {
        // Ki starts at 0 and grows by 6 % with a floor of +1: 1 goes to 2 and 100 to 106.
        for (int ki = 0; ki <= GainSearch::kiMax; ki = std::max(ki + 1, int(ki * 1.06))) {
            const TuneTarget::Judgement j = target.judge(response({kp, ki}));
            if (!j.meetsTarget || !thirdTarget.judge(third.response({kp, ki})).withinOvershoot)
                continue;
            meeting.append(GridBest {{kp, ki}, *j.metrics.riseSamples});
            figures.append(CandidateChoice::figuresOf(j.metrics));
        }
    }
    GridChoice choice;
    for (const GridBest &g : meeting) {
        // The fastest pair is the first one with the strictly shortest rise.
        if (!choice.fastest || g.riseSamples < choice.fastest->riseSamples)
            choice.fastest = g;
    }
    // figures and meeting are filled in step, so the index chosen by the search's own rule picks
    // the matching pair.
    if (const std::optional<int> i = CandidateChoice::choose(figures, target.overshootPercent))
        choice.byRule = meeting.at(*i);
    return choice;
}
