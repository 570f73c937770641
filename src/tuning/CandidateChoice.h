#pragma once

#include "tuning/CurrentLoopGains.h"
#include "tuning/StepMetrics.h"

#include <QList>
#include <QString>
#include <optional>

// How the tuning chooses among gains that meet the target, the same for the
// measured candidates (GainSearch::best()) and for the gains designed on the
// model (LoopDesign):
//
// 1. Gains whose overshoot keeps a margin below the target (LoopDesign::margin:
//    a third of it, at least 1 %) come before those nearer to its edge: a
//    pick at the edge passes one capture and misses the next.
// 2. Among those, the soonest settling within +-2 % decides; a candidate
//    that settles no later than settlingTolerance() after the soonest counts
//    as settling with it.
// 3. Among those, the shorter rise.
namespace CandidateChoice {
struct Figures {
    float riseSamples = 0;
    float overshootPercent = 0;
    std::optional<int> settlingSamples; // none: settles only at the end of the window
};

// The rule as the window and tunevo-cli state it.
QString ruleText(float targetOvershootPercent);

// Settling this many samples after the soonest counts as the soonest.
float settlingTolerance(float soonest);

Figures figuresOf(const StepMetrics &metrics);

// The index of the chosen one among candidates that all meet the target.
std::optional<int> choose(const QList<Figures> &candidates, float targetOvershootPercent);

// "Kp and Ki at their limits (3000, 1000): ..." when a gain at the end of
// its range bounded the choice; empty when none did.
QString limitNote(CurrentLoopGains gains);
} // namespace CandidateChoice
