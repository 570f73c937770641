#include "tuning/LoopDesign.h"

#include "tuning/CandidateChoice.h"
#include "tuning/GainSearch.h"

#include <QPair>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
constexpr int kpSteps = 56;
constexpr int kiSteps = 72;

std::vector<int> spread(int lowest, int highest, int count, bool withZero)
{
    std::vector<int> values;
    if (withZero)
        values.push_back(0);
    for (int i = 0; i < count; ++i) {
        const int v = int(std::lround(lowest * std::pow(double(highest) / lowest, double(i) / (count - 1))));
        if (values.empty() || v != values.back())
            values.push_back(v);
    }
    return values;
}
} // namespace

float LoopDesign::margin(float overshootPercent)
{
    return std::max(1.0f, overshootPercent / 3.0f);
}

TuneTarget LoopDesign::strictTarget(const TuneTarget &target, float extraMargin)
{
    TuneTarget strict = target;
    strict.overshootPercent = std::max(0.2f, target.overshootPercent - margin(target.overshootPercent) - extraMargin);
    return strict;
}

bool LoopDesign::holdsAtAThird(const LoopModel &model, const TuneTarget &strict, CurrentLoopGains gains,
                               const QList<LoopModel> &alike)
{
    TuneTarget smaller = strict;
    smaller.testCurrent = strict.testCurrent / 3.0f;
    const double step = std::lround(strict.testCurrent * 1024.0) / 1024.0 / 3.0;
    const auto holds = [&](const LoopModel &m) { return smaller.judge(m.response(gains, step)).meetsTarget; };
    return holds(model) && std::all_of(alike.begin(), alike.end(), holds);
}

std::optional<LoopDesign::Design> LoopDesign::design(const LoopModel &model, const TuneTarget &target, float extraMargin,
                                                     const QList<LoopModel> &alike)
{
    const TuneTarget strict = strictTarget(target, extraMargin);
    // The end well within the 1 % first; a loop too slow for that may still meet it.
    for (const float endError : {0.5f * TuneTarget::errorFraction, TuneTarget::errorFraction}) {
        if (auto found = designWith(model, target, strict, endError, alike))
            return found;
    }
    return std::nullopt;
}

std::optional<LoopDesign::Design> LoopDesign::designWith(const LoopModel &model, const TuneTarget &target,
                                                         const TuneTarget &strict, float endError,
                                                         const QList<LoopModel> &alike)
{
    const double step = std::lround(target.testCurrent * 1024.0) / 1024.0;

    // Every pair that meets the strict target is kept; the choice among them
    // follows the same rule as among measured candidates.
    QList<Design> found;
    QList<CandidateChoice::Figures> figures;
    QSet<QPair<int, int>> seen;
    // Meets the strict target with the end error asked for, and holds at a third of the current.
    const auto qualifies = [&](CurrentLoopGains gains, const TuneTarget::Judgement &j) {
        return j.meetsTarget && std::abs(*j.metrics.steadyStateError) <= endError * target.testCurrent
            && holdsAtAThird(model, strict, gains, alike);
    };
    const auto consider = [&](CurrentLoopGains gains) {
        gains = GainSearch::withinRanges(gains);
        if (seen.contains({gains.kp, gains.ki}))
            return;
        seen.insert({gains.kp, gains.ki});
        const TuneTarget::Judgement j = strict.judge(model.response(gains, step));
        if (!qualifies(gains, j))
            return;
        found.append(Design {gains, j});
        figures.append(CandidateChoice::figuresOf(j.metrics));
    };
    const auto chosen = [&]() -> std::optional<Design> {
        const std::optional<int> i = CandidateChoice::choose(figures, target.overshootPercent);
        return i ? std::optional<Design>(found.at(*i)) : std::nullopt;
    };
    for (int kp : spread(GainSearch::kpMin, GainSearch::kpMax, kpSteps, false)) {
        for (int ki : spread(1, GainSearch::kiMax, kiSteps, true))
            consider({kp, ki});
    }
    const std::optional<Design> coarse = chosen();
    if (!coarse) {
        // A slow loop ends within the error only in a band of Ki narrower
        // than the grid's step: where a row passes from an end short of the
        // step to one beyond it, every Ki between is tried and the middle of
        // the widest run that meets is taken, away from both edges, where
        // a capture's noise decides.
        for (int kp : spread(GainSearch::kpMin, GainSearch::kpMax, kpSteps, false)) {
            const auto endsShort = [&](int ki) {
                return GainSearch::endsShort(strict, strict.judge(model.response(GainSearch::withinRanges({kp, ki}), step)));
            };
            const std::vector<int> kis = spread(1, GainSearch::kiMax, kiSteps, true);
            for (size_t i = 1; i < kis.size(); ++i) {
                if (!endsShort(kis[i - 1]) || endsShort(kis[i]))
                    continue;
                std::pair<int, int> widest {0, -1};
                int runStart = -1;
                for (int ki = kis[i - 1] + 1; ki <= kis[i]; ++ki) {
                    const CurrentLoopGains gains = GainSearch::withinRanges({kp, ki});
                    const bool meets = ki < kis[i] && qualifies(gains, strict.judge(model.response(gains, step)));
                    if (meets && runStart < 0)
                        runStart = ki;
                    if (!meets && runStart >= 0) {
                        if (ki - 1 - runStart > widest.second - widest.first)
                            widest = {runStart, ki - 1};
                        runStart = -1;
                    }
                }
                if (widest.second >= widest.first)
                    consider({kp, (widest.first + widest.second) / 2});
                break;
            }
        }
        return chosen();
    }
    // A finer look around the choice of the coarse grid.
    for (int i = -4; i <= 4; ++i) {
        for (int j = -4; j <= 4; ++j)
            consider({int(std::lround(coarse->gains.kp * std::pow(1.03, i))),
                      int(std::lround(std::max(coarse->gains.ki, 1) * std::pow(1.03, j)))});
    }
    return chosen();
}
