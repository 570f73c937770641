// The gain search's first part: identify the loop, design the gains on the
// model, verify them on the drive.
#include "tuning/GainSearch.h"

#include "tuning/LoopDesign.h"

#include <algorithm>
#include <cmath>

namespace {
// An identification step that has not risen by this many samples crawls.
constexpr float crawlingRise = 60.0f;
// Beyond this overshoot the step is too violent to identify the loop by.
constexpr float violentOvershoot = 60.0f;
// Raising or lowering both gains for the next identification step.
constexpr int identifyFactor = 4;
constexpr int identifySteps = 3;
// A step the voltage limit shapes for this many samples hides the loop's gain.
constexpr int saturatedSamples = 3;
// Designs tried on the drive before the search takes over.
constexpr int designRounds = 3;
// Percent added to the design's margin after each miss.
constexpr float marginPerMiss = 1.0f;

// How far a verifying step may differ from the prediction: its rise by this
// fraction, its overshoot by half the design's margin.
constexpr float riseMismatch = 0.15f;
// A design that would rise faster by less than this fraction is not worth another step test.
constexpr float worthAnotherStep = 0.05f;

QString gainsText(CurrentLoopGains gains)
{
    return QStringLiteral("Kp %1, Ki %2").arg(gains.kp).arg(gains.ki);
}
} // namespace

bool GainSearch::asPredicted(const StepMetrics &predicted, const StepMetrics &measured) const
{
    if (!predicted.riseSamples || !measured.riseSamples)
        return false;
    const float overshootSlack = 0.5f * LoopDesign::margin(m_target.overshootPercent);
    return std::abs(*measured.riseSamples - *predicted.riseSamples) <= riseMismatch * *predicted.riseSamples
        && std::abs(measured.overshootPercent.value_or(0) - predicted.overshootPercent.value_or(0)) <= overshootSlack;
}

void GainSearch::note(const QString &text)
{
    if (m_noteObserver)
        m_noteObserver(text);
}

QList<LoopFit::Capture> GainSearch::captures() const
{
    const double step = std::lround(m_target.testCurrent * 1024.0) / 1024.0;
    QList<LoopFit::Capture> captures;
    const bool othersToFit = m_notForFit.size() < m_candidates.size();
    for (int i = 0; i < m_candidates.size(); ++i) {
        const Candidate &c = m_candidates[i];
        // A capture the checks reject says nothing about the loop; a step
        // that rang hard or saturated says little where better ones exist.
        if (c.judgement.unusable || (othersToFit && m_notForFit.contains(i)))
            continue;
        captures.append({c.gains, step, StepMetrics::withoutSpikes(c.response, m_target.testCurrent)});
    }
    return captures;
}

bool GainSearch::delayHidden() const
{
    if (!m_model)
        return false;
    const QList<LoopFit::Capture> fitted = captures();
    return std::none_of(fitted.begin(), fitted.end(), [&](const LoopFit::Capture &c) {
        return m_model->model.clampedSamples(c.gains, c.step, int(c.response.size())) < saturatedSamples;
    });
}

// Captures the voltage limit shaped throughout hide the loop's delay, which
// a smaller step shows undisguised: the delays they cannot rule out.
QList<LoopModel> GainSearch::unresolvedDelays() const
{
    return delayHidden() ? m_model->alike : QList<LoopModel> {};
}

// A verifying step unlike the prediction (it met the target with margin)
// still stands when the model refitted with it designs gains that would rise
// hardly faster: a further design would cost a step test for nothing.
bool GainSearch::standsOnRefit(CurrentLoopGains gains, float extraMargin)
{
    if (!refit())
        return false;
    // What the step could not show: the gains at a third of the current, on the refitted model.
    const QList<LoopModel> alike = unresolvedDelays();
    if (!LoopDesign::holdsAtAThird(m_model->model, LoopDesign::strictTarget(m_target, extraMargin), gains, alike))
        return false;
    const std::optional<LoopDesign::Design> again = LoopDesign::design(m_model->model, m_target, extraMargin, alike);
    if (!again)
        return true;
    const double step = std::lround(m_target.testCurrent * 1024.0) / 1024.0;
    const std::optional<float> rise = StepMetrics::of(m_model->model.response(gains, step), m_target.testCurrent).riseSamples;
    return rise && *again->predicted.metrics.riseSamples >= (1.0f - worthAnotherStep) * *rise;
}

bool GainSearch::refit()
{
    const QList<LoopFit::Capture> all = captures();
    if (all.isEmpty())
        return false;
    float noise = 0;
    for (const Candidate &c : m_candidates)
        noise = std::max(noise, c.judgement.metrics.noiseFloor);
    m_model = LoopFit::fit(all, noise);
    m_fittedCandidates = m_candidates.size();
    if (m_modelObserver)
        m_modelObserver(*m_model);
    return m_model->describesDrive;
}

// The identification step: the first step the model describes, followed by
// a gentler one when the voltage limit shaped it throughout.
QCoro::Task<bool> GainSearch::identify(CurrentLoopGains gains)
{
    for (int attempt = 0; attempt < identifySteps; ++attempt) {
        const std::optional<TuneTarget::Judgement> j = co_await retest(gains);
        if (!j)
            co_return false;
        const StepMetrics &m = j->metrics;
        const bool crawls = j->weak || (m.riseSamples && *m.riseSamples > crawlingRise)
            || m.finalLevel < 0.5f * m_target.testCurrent;
        // A rise at the bridge's voltage limit hides the loop's own gain.
        const bool violent = !crawls
            && (m.inverted || m.slopeLimited || (m.overshootPercent && *m.overshootPercent > violentOvershoot));
        // A step the model describes identifies the loop, however slow or
        // violent: the model knows the voltage limit. Only a step it does not
        // describe is taken again with other gains.
        if (!j->unusable && m.riseSamples && refit()) {
            // A violent step says little once gentler ones are captured.
            if (violent)
                m_notForFit.append(int(m_candidates.size()) - 1);
            // A step the voltage limit shapes throughout hides the delay, which
            // decides the overshoot of a smaller step: one more, gentler step shows it.
            const CurrentLoopGains gentler = withinRanges({gains.kp / identifyFactor, gains.ki / identifyFactor});
            if (!delayHidden() || attempt + 1 >= identifySteps || gentler == gains)
                co_return true;
            note(QStringLiteral("the identification step with %1 saturates the bridge, which hides the loop's delay; "
                                "the next one uses %2")
                     .arg(gainsText(gains), gainsText(gentler)));
            gains = gentler;
            continue;
        }
        bool saturates = false;
        if (!crawls && !violent && attempt + 1 < identifySteps) {
            const double step = std::lround(m_target.testCurrent * 1024.0) / 1024.0;
            saturates = m_model && m_model->model.clampedSamples(gains, step) >= saturatedSamples;
        }
        CurrentLoopGains next = gains;
        if (crawls)
            next = withinRanges({gains.kp * identifyFactor, std::max(gains.ki, 1) * identifyFactor});
        else if (violent || saturates)
            next = withinRanges({gains.kp / identifyFactor, gains.ki / identifyFactor});
        if (next == gains || (!crawls && !violent && !saturates))
            co_return true;
        if (violent || saturates)
            m_notForFit.append(int(m_candidates.size()) - 1);
        note(QStringLiteral("the identification step with %1 %2; the next one uses %3")
                 .arg(gainsText(gains),
                      crawls                           ? QStringLiteral("crawls")
                          : m.slopeLimited || saturates ? QStringLiteral("saturates the bridge")
                                                        : QStringLiteral("rings hard"),
                      gainsText(next)));
        gains = next;
    }
    co_return true;
}

QCoro::Task<bool> GainSearch::identifyDesignVerify(CurrentLoopGains starting)
{
    if (!co_await identify(starting))
        co_return false;
    const bool fittedAlready = m_model && m_fittedCandidates == m_candidates.size();
    if (!(fittedAlready ? m_model->describesDrive : refit())) {
        note(QStringLiteral("the model does not describe the drive (residual %1 %); searching without it")
                 .arg(m_model ? m_model->residual * 100.0 : 100.0, 0, 'f', 1));
        co_return false;
    }
    float extraMargin = 0;
    for (int round = 0; round < designRounds; ++round) {
        const std::optional<LoopDesign::Design> design = LoopDesign::design(m_model->model, m_target, extraMargin, unresolvedDelays());
        if (!design) {
            note(QStringLiteral("no gains within Kp 1-3000 and Ki 0-1000 meet the target on the model; searching without it"));
            co_return false;
        }
        m_designedKp = std::max(m_designedKp.value_or(0), design->gains.kp);
        if (m_designObserver) {
            const double step = std::lround(m_target.testCurrent * 1024.0) / 1024.0;
            m_designObserver(design->gains, m_model->model.response(design->gains, step));
        }
        // Verify, then confirm with fresh noise before calling them chosen.
        // A verifying step nearer to the target than half the margin is a
        // miss: the next capture would pass or fail by its noise. So is one
        // that passes where the model is wrong about the drive: gains that
        // pass on a wrong model are rarely the best the drive can do.
        const float verifyLimit = m_target.overshootPercent - 0.5f * LoopDesign::margin(m_target.overshootPercent);
        QString miss;
        for (int check = 0; check < 2 && miss.isEmpty(); ++check) {
            const std::optional<TuneTarget::Judgement> j = co_await retest(design->gains);
            if (!j)
                co_return false;
            if (!j->meetsTarget || (check == 0 && j->steeringOvershoot() > verifyLimit))
                extraMargin += marginPerMiss;
            if (!j->meetsTarget)
                miss = QStringLiteral("missed the target on the drive");
            else if (check == 0 && j->steeringOvershoot() > verifyLimit)
                miss = QStringLiteral("met the target within half the margin of its edge");
            else if (check == 0 && !asPredicted(design->predicted.metrics, j->metrics) && !standsOnRefit(design->gains, extraMargin))
                miss = QStringLiteral("met the target but not as the model predicted");
        }
        if (miss.isEmpty()) {
            m_confirmed = int(m_candidates.size()) - 1;
            co_return true;
        }
        note(QStringLiteral("%1 %2; the model is fitted again to all captures").arg(gainsText(design->gains), miss));
        const bool fittedAlready = m_fittedCandidates == m_candidates.size();
        if (!(fittedAlready ? m_model->describesDrive : refit())) {
            note(QStringLiteral("the model does not describe the drive (residual %1 %); searching without it")
                     .arg(m_model->residual * 100.0, 0, 'f', 1));
            co_return false;
        }
    }
    note(QStringLiteral("the designs kept missing the target; searching without the model"));
    co_return false;
}

// The search's best is measured once more before it is chosen; when the
// re-test misses, best() passes it over.
QCoro::Task<> GainSearch::confirmBest()
{
    const std::optional<int> chosen = best();
    if (!chosen)
        co_return;
    const CurrentLoopGains gains = m_candidates.at(*chosen).gains;
    if (std::count_if(m_candidates.begin(), m_candidates.end(), [&](const Candidate &c) { return c.gains == gains; }) >= 2)
        co_return;
    co_await retest(gains);
}
