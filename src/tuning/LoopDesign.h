#pragma once

#include "tuning/CurrentLoopGains.h"
#include "tuning/LoopModel.h"
#include "tuning/TuneTarget.h"

#include <QList>
#include <optional>

// Gains designed offline on the fitted model: among those whose predicted
// overshoot keeps a margin below the target and whose end lies
// well within the 1 % error, at the test current and at a third of it (a
// design that relied on the bridge's voltage limit would overshoot at a
// smaller step), with Kp 1-3000 and Ki 0-1000.
namespace LoopDesign {
struct Design {
    CurrentLoopGains gains;
    TuneTarget::Judgement predicted;
};

// The overshoot margin below the target: a third of it, at least 1 %.
float margin(float overshootPercent);

// `extraMargin` (percent) is added after a design missed on the drive. At a
// third of the test current the gains must also hold on the `alike` models
// (other delays the captures cannot rule out). Among the gains that hold,
// CandidateChoice chooses.
std::optional<Design> design(const LoopModel &model, const TuneTarget &target, float extraMargin = 0,
                             const QList<LoopModel> &alike = {});
// The target with the design's margin (and `extraMargin`) taken off its overshoot.
TuneTarget strictTarget(const TuneTarget &target, float extraMargin = 0);
// The gains meet `strict` at a third of its test current, on `model` and on
// the `alike` models.
bool holdsAtAThird(const LoopModel &model, const TuneTarget &strict, CurrentLoopGains gains,
                   const QList<LoopModel> &alike = {});
// The same with the overshoot margin applied and a given end error (a fraction of the step).
std::optional<Design> designWith(const LoopModel &model, const TuneTarget &target, const TuneTarget &strict,
                                 float endError, const QList<LoopModel> &alike = {});
} // namespace LoopDesign
