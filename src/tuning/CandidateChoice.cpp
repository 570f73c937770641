/*
 * Ranks gain candidates that meet the overshoot target, and puts the rule, and any gain at a range
 * end, into text. choose() keeps the candidates that leave the margin when any do, finds their
 * soonest settling, widens it by settlingTolerance() and takes the shortest rise in that band;
 * figuresOf() supplies the Figures it compares.
 */
#include "tuning/CandidateChoice.h"

#include "tuning/GainSearch.h"
#include "tuning/LoopDesign.h"

#include <algorithm>

namespace {
constexpr float leastTolerance = 2.0f;      // samples
constexpr float toleranceFraction = 0.1f;   // of the soonest settling
constexpr int windowSamples = 200;

// A candidate that never settles counts as settling at the window's end, 200 samples, so it ranks
// last but still takes part.
float settling(const CandidateChoice::Figures &f)
{
    return f.settlingSamples ? float(*f.settlingSamples) : float(windowSamples);
}
} // namespace

QString CandidateChoice::ruleText(float targetOvershootPercent)
{
    const float keep = targetOvershootPercent - LoopDesign::margin(targetOvershootPercent);
    return QStringLiteral("the gains that meet the target with overshoot at most %1 % come first; among them the "
                          "soonest settling within 2 % (ties within 2 samples or 10 %), then the shortest rise")
        .arg(double(std::max(0.0f, keep)), 0, 'f', 1);
}

float CandidateChoice::settlingTolerance(float soonest)
{
    // Example: a soonest settling of 12 gives max(2, 1.2) = 2 samples; a soonest of 50 gives 5.
    return std::max(leastTolerance, toleranceFraction * soonest);
}

CandidateChoice::Figures CandidateChoice::figuresOf(const StepMetrics &metrics)
{
    return {metrics.riseSamples.value_or(float(windowSamples)), metrics.overshootPercent.value_or(0.0f),
            metrics.settlingSamples};
}

std::optional<int> CandidateChoice::choose(const QList<Figures> &candidates, float targetOvershootPercent)
{
    if (candidates.isEmpty())
        return std::nullopt;
    const float keep = targetOvershootPercent - LoopDesign::margin(targetOvershootPercent);
    // When no candidate keeps the margin, the margin test is dropped and every candidate is
    // eligible.
    const bool anyWithMargin = std::any_of(candidates.begin(), candidates.end(),
                                           [&](const Figures &f) { return f.overshootPercent <= keep; });
    const auto eligible = [&](const Figures &f) { return !anyWithMargin || f.overshootPercent <= keep; };
    float soonest = float(windowSamples) + 1;
    for (const Figures &f : candidates) {
        if (eligible(f))
            soonest = std::min(soonest, settling(f));
    }
    // Example: eligible settlings of 40, 43 and 47 give soonest 40, tolerance 4 and latest 44, so
    // only the first two compete on rise.
    const float latest = soonest + settlingTolerance(soonest);
    std::optional<int> chosen;
    for (int i = 0; i < candidates.size(); ++i) {
        const Figures &f = candidates[i];
        if (!eligible(f) || settling(f) > latest)
            continue;
        // The strict comparison keeps the earlier index when two rises are equal.
        if (!chosen || f.riseSamples < candidates[*chosen].riseSamples)
            chosen = i;
    }
    return chosen;
}

QString CandidateChoice::limitNote(CurrentLoopGains gains)
{
    QStringList at;
    QStringList values;
    // Kp counts at either end of its range, Ki only at its top; values are listed in the same
    // order as the names in at.
    if (gains.kp >= GainSearch::kpMax || gains.kp <= GainSearch::kpMin) {
        at << QStringLiteral("Kp");
        values << QString::number(gains.kp);
    }
    if (gains.ki >= GainSearch::kiMax) {
        at << QStringLiteral("Ki");
        values << QString::number(gains.ki);
    }
    if (at.isEmpty())
        return QString();
    const bool both = at.size() == 2;
    return QStringLiteral("%1 at %2 limit%3 (%4): the range bounded the choice")
        .arg(at.join(QStringLiteral(" and ")), both ? QStringLiteral("their") : QStringLiteral("its"),
             both ? QStringLiteral("s") : QString(), values.join(QStringLiteral(", ")));
}
