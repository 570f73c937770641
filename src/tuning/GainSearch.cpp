#include "tuning/GainSearch.h"

#include "tuning/CandidateChoice.h"
#include "tuning/StepTester.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double minimumRaise = 2.0;
// The raise factor reaches the top of the range in this many steps at most.
constexpr double raiseSteps = 4.0;
// Bisection ends when the good and bad values lie closer than this.
constexpr double bisectionRatio = 1.06;
// ... or, while neither end of it meets the target, closer than this.
constexpr double fineBisectionRatio = 1.005;
// A rise that improves by less than this stops the raising of Kp.
constexpr float stalledRise = 0.97f;
// The compass search's first and last factor.
constexpr double polishStart = 2.0;
constexpr double polishEnd = 1.1;
constexpr int kiFloor = GainSearch::kiMax / 100; // where Ki starts from when it was 0
} // namespace

GainSearch::GainSearch(TuneTarget target, int maxTests)
    : m_target(target)
    , m_maxTests(maxTests)
{
}

CurrentLoopGains GainSearch::withinRanges(CurrentLoopGains gains)
{
    return {std::clamp(gains.kp, kpMin, kpMax), std::clamp(gains.ki, 0, kiMax)};
}

CurrentLoopGains GainSearch::along(Axis axis, int value, int other)
{
    return withinRanges(axis == Axis::Kp ? CurrentLoopGains {value, other} : CurrentLoopGains {other, value});
}

const GainSearch::Candidate *GainSearch::measured(CurrentLoopGains gains) const
{
    for (const Candidate &candidate : m_candidates) {
        if (candidate.gains == gains)
            return &candidate;
    }
    return nullptr;
}

bool GainSearch::better(const TuneTarget::Judgement &a, const TuneTarget::Judgement &b)
{
    if (a.meetsTarget != b.meetsTarget)
        return a.meetsTarget;
    if (!a.withinOvershoot || !b.withinOvershoot)
        return a.withinOvershoot && !b.withinOvershoot;
    // Short of the target, the one nearer to it; at the target, the faster one.
    if (!a.meetsTarget)
        return std::abs(*a.metrics.steadyStateError) < std::abs(*b.metrics.steadyStateError);
    return *a.metrics.riseSamples < *b.metrics.riseSamples;
}

std::optional<int> GainSearch::bestSoFar() const
{
    std::optional<int> best;
    for (int i = 0; i < m_candidates.size(); ++i) {
        const TuneTarget::Judgement &j = m_candidates[i].judgement;
        if (j.withinOvershoot && (!best || better(j, m_candidates[*best].judgement)))
            best = i;
    }
    return best;
}

bool GainSearch::missedOnce(CurrentLoopGains gains) const
{
    return std::any_of(m_candidates.begin(), m_candidates.end(),
                       [&](const Candidate &c) { return c.gains == gains && !c.judgement.meetsTarget; });
}

std::optional<int> GainSearch::best() const
{
    if (m_confirmed)
        return m_confirmed;
    QList<int> meeting;
    QList<CandidateChoice::Figures> figures;
    for (int i = 0; i < m_candidates.size(); ++i) {
        const Candidate &c = m_candidates[i];
        if (c.judgement.meetsTarget && !missedOnce(c.gains)) {
            meeting.append(i);
            figures.append(CandidateChoice::figuresOf(c.judgement.metrics));
        }
    }
    const std::optional<int> chosen = CandidateChoice::choose(figures, m_target.overshootPercent);
    return chosen ? std::optional<int>(meeting.at(*chosen)) : std::nullopt;
}

QCoro::Task<std::optional<TuneTarget::Judgement>> GainSearch::test(CurrentLoopGains gains)
{
    gains = withinRanges(gains);
    if (const Candidate *known = measured(gains))
        co_return known->judgement;
    if (over())
        co_return std::nullopt;
    if (m_candidates.size() >= m_maxTests) {
        m_end = End::TestsSpent;
        co_return std::nullopt;
    }
    co_return co_await retest(gains);
}

QCoro::Task<std::optional<TuneTarget::Judgement>> GainSearch::retest(CurrentLoopGains gains)
{
    gains = withinRanges(gains);
    if (over())
        co_return std::nullopt;
    if (m_candidates.size() >= m_maxTests) {
        m_end = End::TestsSpent;
        co_return std::nullopt;
    }
    const std::optional<QVector<float>> response = co_await m_tester->run(gains);
    if (!response) {
        m_end = End::Interrupted;
        co_return std::nullopt;
    }
    Candidate candidate {gains, *response, m_target.judge(*response)};
    m_candidates.append(candidate);
    if (m_observer)
        m_observer(candidate);
    co_return candidate.judgement;
}

QCoro::Task<std::optional<int>> GainSearch::climb(Axis axis, int start, int other, bool untilRiseStalls)
{
    const int lowest = axis == Axis::Kp ? kpMin : 0;
    const int highest = axis == Axis::Kp ? kpMax : kiMax;
    int value = std::clamp(start, lowest, highest);
    std::optional<TuneTarget::Judgement> at = co_await test(along(axis, value, other));
    if (!at)
        co_return std::nullopt;
    // Back down from a value beyond the target; at once and further from one
    // that rings. When a lower Kp makes it worse, Kp is not the cause.
    while (!at->withinOvershoot && !at->weak) {
        if (value <= lowest)
            co_return std::nullopt;
        value = std::max(lowest, at->rings ? value / 3 : value / 2);
        const TuneTarget::Judgement before = *at;
        at = co_await test(along(axis, value, other));
        if (!at || (axis == Axis::Kp && !at->withinOvershoot && at->steeringOvershoot() >= before.steeringOvershoot()))
            co_return std::nullopt;
    }

    int good = value;
    TuneTarget::Judgement goodAt = *at;
    std::optional<int> bad;
    const double raise = std::max(minimumRaise, std::pow(double(highest) / std::max(good, 1), 1.0 / raiseSteps));
    while (good < highest) {
        const int next = std::min(highest, std::max(good + 1, int(std::lround(good * raise))));
        const std::optional<TuneTarget::Judgement> n = co_await test(along(axis, next, other));
        if (!n)
            break;
        if (n->weak) {
            good = next;
            goodAt = *n;
            continue;
        }
        if (!n->withinOvershoot) {
            bad = next;
            break;
        }
        if (untilRiseStalls && !goodAt.weak && *n->metrics.riseSamples > stalledRise * *goodAt.metrics.riseSamples) {
            if (*n->metrics.riseSamples < *goodAt.metrics.riseSamples)
                good = next;
            co_return good;
        }
        good = next;
        goodAt = *n;
    }
    if (goodAt.weak)
        co_return std::nullopt;
    while (bad && *bad - good > 1 && double(*bad) / good > bisectionRatio) {
        const int middle = int(std::lround(std::sqrt(double(good) * *bad)));
        const std::optional<TuneTarget::Judgement> m = co_await test(along(axis, middle, other));
        if (!m)
            break;
        if (m->withinOvershoot)
            good = middle;
        else
            bad = middle;
    }
    co_return good;
}

// With Ki as high as the overshoot allows, the end of the window may still lie
// above the step (the integral carries it past and returns slowly): Ki comes
// down, bisected on the sign of that error.
QCoro::Task<> GainSearch::settleIntegral(int kp, int ki)
{
    const float allowed = TuneTarget::errorFraction * m_target.testCurrent;
    const auto above = [&](const TuneTarget::Judgement &j) { return *j.metrics.steadyStateError < -allowed; };
    std::optional<TuneTarget::Judgement> at = co_await test({kp, ki});
    if (!at || !at->withinOvershoot || !above(*at))
        co_return;
    int high = ki; // above the step
    int low = ki;
    do {
        if (low == 0)
            co_return;
        low /= 2;
        at = co_await test({kp, low});
        if (!at)
            co_return;
    } while (at->withinOvershoot && above(*at));
    // A lower end that does not meet the target (it still creeps up) leaves
    // a band too narrow for the coarse ratio: it is bisected finer.
    const auto wide = [&] {
        const double ratio = double(high) / std::max(low, 1);
        const Candidate *lower = measured({kp, low});
        return ratio > bisectionRatio || (ratio > fineBisectionRatio && !(lower && lower->judgement.meetsTarget));
    };
    while (high - low > 1 && wide()) {
        const int middle = int(std::lround(std::sqrt(double(std::max(low, 1)) * high)));
        at = co_await test({kp, middle});
        if (!at)
            break;
        if (at->withinOvershoot && above(*at))
            high = middle;
        else
            low = middle;
    }
}

bool GainSearch::endsShort(const TuneTarget &target, const TuneTarget::Judgement &j)
{
    const float allowed = TuneTarget::errorFraction * target.testCurrent;
    return j.withinOvershoot && j.metrics.steadyStateError && *j.metrics.steadyStateError >= -allowed
        && (*j.metrics.steadyStateError > allowed || (j.metrics.creeping && j.stillRising));
}

QCoro::Task<> GainSearch::bracketEnd(std::optional<int> atKp)
{
    if (best() || over())
        co_return;
    // More Ki lifts the end of the window: an end short of the step asks for
    // more; any other miss (beyond the overshoot, more than 1 % above the
    // step, creeping down) for less.
    const auto tooLittle = [&](const TuneTarget::Judgement &j) { return endsShort(m_target, j); };
    // The row asked for, else that of the highest Kp that stays within the
    // overshoot: the fastest rise.
    int kp = atKp.value_or(0);
    for (const Candidate &c : m_candidates) {
        if (!atKp && c.judgement.withinOvershoot)
            kp = std::max(kp, c.gains.kp);
    }
    if (kp == 0)
        co_return;
    std::optional<int> low;
    std::optional<int> high;
    for (const Candidate &c : m_candidates) {
        if (c.gains.kp != kp || c.judgement.weak || !c.judgement.metrics.steadyStateError)
            continue;
        if (tooLittle(c.judgement)) {
            if (!low || c.gains.ki > *low)
                low = c.gains.ki;
        } else if (!c.judgement.meetsTarget && (!high || c.gains.ki < *high)) {
            high = c.gains.ki;
        }
    }
    if (!low && !high)
        co_return;
    note(QStringLiteral("nothing met the target yet; Ki is bisected at Kp %1 between an end short of the step and one "
                        "beyond it")
             .arg(kp));
    // The missing side is found by doubling or halving Ki, then the two are
    // bisected. Gains that meet are re-tested with fresh noise at once: at the
    // edge of so narrow a band a re-test that misses moves the bound like any miss.
    while (true) {
        int ki = 0;
        if (!low || !high) {
            if ((low && *low >= kiMax) || (high && *high <= 0))
                co_return;
            ki = low ? std::min(kiMax, std::max(*low + 1, 2 * *low)) : *high / 2;
        } else {
            if (*high - *low <= 1 || double(*high) / std::max(*low, 1) <= fineBisectionRatio)
                co_return;
            ki = int(std::lround(std::sqrt(double(std::max(*low, 1)) * *high)));
        }
        std::optional<TuneTarget::Judgement> j = co_await test({kp, ki});
        if (j && j->meetsTarget)
            j = co_await retest({kp, ki});
        if (!j || j->meetsTarget || j->weak || !j->metrics.steadyStateError)
            co_return;
        (tooLittle(*j) ? low : high) = ki;
    }
}

// A compass search around the best candidate so far: both gains multiplied by
// a factor (the same shape, faster), then each gain multiplied and divided by
// it, moving to the first candidate that is better; when none is, the factor
// shrinks, until it is small or the tests run out.
QCoro::Task<> GainSearch::polish()
{
    double factor = polishStart;
    while (!over() && factor >= polishEnd) {
        const std::optional<int> from = bestSoFar();
        if (!from)
            co_return;
        const CurrentLoopGains at = m_candidates.at(*from).gains;
        const TuneTarget::Judgement current = m_candidates.at(*from).judgement;
        bool moved = false;
        const int kiBase = std::max(at.ki, kiFloor);
        for (const CurrentLoopGains next : {CurrentLoopGains {int(std::lround(at.kp * factor)), int(std::lround(kiBase * factor))},
                                            CurrentLoopGains {int(std::lround(at.kp / factor)), at.ki},
                                            CurrentLoopGains {int(std::lround(at.kp * factor)), at.ki},
                                            CurrentLoopGains {at.kp, int(std::lround(kiBase * factor))},
                                            CurrentLoopGains {at.kp, int(std::lround(at.ki / factor))}}) {
            if (withinRanges(next) == at)
                continue;
            const std::optional<TuneTarget::Judgement> n = co_await test(next);
            if (!n)
                co_return;
            if (n->withinOvershoot && better(*n, current)) {
                moved = true;
                break;
            }
        }
        if (!moved)
            factor = std::sqrt(factor);
    }
}

QCoro::Task<GainSearch::End> GainSearch::run(StepTester &tester, CurrentLoopGains starting)
{
    m_tester = &tester;
    m_candidates.clear();
    m_end.reset();
    m_model.reset();
    m_designedKp.reset();
    m_confirmed.reset();
    m_notForFit.clear();
    starting = withinRanges(starting);
    if (m_identifyFirst && (co_await identifyDesignVerify(starting) || over())) {
        m_tester = nullptr;
        co_return m_end.value_or(End::Finished);
    }
    // A slow loop whose designs missed by their end error: Ki is bisected on
    // the row of the designs' highest Kp, towards the narrow band that ends
    // within 1 %.
    if (m_designedKp) {
        co_await bracketEnd(m_designedKp);
        if (best()) {
            co_await confirmBest();
            m_tester = nullptr;
            co_return m_end.value_or(End::Finished);
        }
    }

    // Kp first at the starting Ki; an integral so strong that no Kp stays
    // within the target is left out of it.
    std::optional<int> kp = co_await climb(Axis::Kp, starting.kp, starting.ki, true);
    if (!kp && !over() && starting.ki > 0)
        kp = co_await climb(Axis::Kp, starting.kp, 0, true);
    if (kp) {
        const int kiStart = std::max(starting.ki, kiFloor);
        const std::optional<int> ki = co_await climb(Axis::Ki, kiStart, *kp, false);
        if (ki)
            co_await settleIntegral(*kp, *ki);
    }
    co_await bracketEnd();
    co_await polish();
    co_await confirmBest();
    m_tester = nullptr;
    co_return m_end.value_or(End::Finished);
}
