#include "tuning/LoopFit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <utility>

namespace {
constexpr int parameters = 4;
// A delay whose best fit comes this close to the best one's residual is as likely.
constexpr double alikeResidual = 1.15;
// The fit's starts: 1 - pole, and the gain against the first increment's.
constexpr std::array<std::pair<double, double>, 8> startingPoints {{
    {0.003, 1.0}, {0.012, 1.0}, {0.05, 1.0}, {0.2, 1.0}, {0.012, 0.3}, {0.05, 0.3}, {0.012, 3.0}, {0.05, 3.0}}};
using Point = std::array<double, parameters>;

// log(1 - pole), log perKp, log perKi, log limit.
LoopModel modelAt(const Point &u, int delay)
{
    LoopModel m;
    m.pole = 1.0 - std::clamp(std::exp(u[0]), 1e-5, 0.9);
    m.perKp = std::exp(u[1]);
    m.perKi = std::exp(u[2]);
    m.limit = std::exp(u[3]);
    m.delay = delay;
    return m;
}

Point pointOf(const LoopModel &m)
{
    return {std::log(1.0 - m.pole), std::log(m.perKp), std::log(m.perKi), std::log(m.limit)};
}

// Nelder-Mead on a small simplex; returns the best point found.
Point minimise(const std::function<double(const Point &)> &cost, Point start, double step, int evaluations)
{
    std::array<Point, parameters + 1> simplex;
    std::array<double, parameters + 1> value;
    for (int i = 0; i <= parameters; ++i) {
        simplex[i] = start;
        if (i > 0)
            simplex[i][i - 1] += step;
        value[i] = cost(simplex[i]);
    }
    int used = parameters + 1;
    while (used < evaluations) {
        std::array<int, parameters + 1> order {};
        for (int i = 0; i <= parameters; ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](int a, int b) { return value[a] < value[b]; });
        const int best = order[0];
        const int worst = order[parameters];
        const int second = order[parameters - 1];
        if (value[worst] - value[best] < 1e-12 * std::max(1.0, value[best]))
            break;
        Point centre {};
        for (int i = 0; i <= parameters; ++i) {
            if (i == worst)
                continue;
            for (int j = 0; j < parameters; ++j)
                centre[j] += simplex[i][j] / parameters;
        }
        const auto toward = [&](double t) {
            Point p;
            for (int j = 0; j < parameters; ++j)
                p[j] = centre[j] + t * (simplex[worst][j] - centre[j]);
            return p;
        };
        const Point reflected = toward(-1.0);
        const double fr = cost(reflected);
        ++used;
        if (fr < value[best]) {
            const Point expanded = toward(-2.0);
            const double fe = cost(expanded);
            ++used;
            simplex[worst] = fe < fr ? expanded : reflected;
            value[worst] = std::min(fe, fr);
        } else if (fr < value[second]) {
            simplex[worst] = reflected;
            value[worst] = fr;
        } else {
            const Point contracted = toward(fr < value[worst] ? -0.5 : 0.5);
            const double fc = cost(contracted);
            ++used;
            if (fc < std::min(fr, value[worst])) {
                simplex[worst] = contracted;
                value[worst] = fc;
            } else {
                for (int i = 0; i <= parameters; ++i) {
                    if (i == best)
                        continue;
                    for (int j = 0; j < parameters; ++j)
                        simplex[i][j] = simplex[best][j] + 0.5 * (simplex[i][j] - simplex[best][j]);
                    value[i] = cost(simplex[i]);
                    ++used;
                }
            }
        }
    }
    int best = 0;
    for (int i = 1; i <= parameters; ++i) {
        if (value[i] < value[best])
            best = i;
    }
    return simplex[best];
}
} // namespace

double LoopFit::residual(const LoopModel &model, const QList<Capture> &captures)
{
    double squares = 0;
    double scale = 0;
    for (const Capture &c : captures) {
        const QVector<float> predicted = model.response(c.gains, c.step, int(c.response.size()));
        for (qsizetype k = 0; k < c.response.size(); ++k) {
            const double d = double(predicted[k]) - double(c.response[k]);
            squares += d * d;
        }
        scale += double(c.response.size()) * c.step * c.step;
    }
    return scale > 0 ? std::sqrt(squares / scale) : 1.0;
}

LoopFit::Result LoopFit::fit(const QList<Capture> &captures, double noiseAmperes)
{
    Result result;
    if (captures.isEmpty())
        return result;
    // The first increment of a capture is (1 - pole) x (perKp Kp + perKi Ki) x step,
    // or (1 - pole) x limit when the bridge saturates at once.
    const Capture &first = captures.first();
    const double step = std::max(first.step, 1e-3);
    double slope = 0;
    for (int k = 0; k + 1 < std::min<qsizetype>(4, first.response.size()); ++k)
        slope = std::max(slope, double(first.response[k + 1] - first.response[k]) / step);
    slope = std::max(slope, 1e-4);
    const double gainUnits = std::max(1.0, first.gains.kp + 0.125 * first.gains.ki);
    double largestStep = 0;
    for (const Capture &c : captures)
        largestStep = std::max(largestStep, c.step);

    const auto cost = [&](const Point &u, int delay) { return residual(modelAt(u, delay), captures); };
    std::array<LoopModel, LoopModel::mostDelay> byDelay;
    std::array<double, LoopModel::mostDelay> costOf;
    costOf.fill(1e300);
    for (int delay = 1; delay <= LoopModel::mostDelay; ++delay) {
        // The first increment fixes (1 - pole) x gain only roughly (noise,
        // the delay, the limit): starts on both sides of it.
        for (const auto &[c, gainFactor] : startingPoints) {
            LoopModel start;
            start.pole = 1.0 - c;
            start.perKp = gainFactor * slope / (c * gainUnits);
            start.perKi = 0.125 * start.perKp;
            start.limit = std::max(20.0 * largestStep, 4.0 * start.perKp * first.gains.kp * step);
            const Point found = minimise([&](const Point &u) { return cost(u, delay); }, pointOf(start), 0.7, 400);
            // A second pass from where the first ended, with a fresh simplex.
            const Point refined = minimise([&](const Point &u) { return cost(u, delay); }, found, 0.2, 300);
            const double value = cost(refined, delay);
            if (value < costOf[delay - 1]) {
                costOf[delay - 1] = value;
                byDelay[delay - 1] = modelAt(refined, delay);
            }
        }
    }
    // Each delay once more from the best fit of any delay: a start far from
    // the truth may leave a delay's search in a poorer valley.
    const int leading = int(std::min_element(costOf.begin(), costOf.end()) - costOf.begin());
    const Point from = pointOf(byDelay[leading]);
    for (int delay = 1; delay <= LoopModel::mostDelay; ++delay) {
        if (delay - 1 == leading)
            continue;
        const Point found = minimise([&](const Point &u) { return cost(u, delay); }, from, 0.3, 400);
        const double value = cost(found, delay);
        if (value < costOf[delay - 1]) {
            costOf[delay - 1] = value;
            byDelay[delay - 1] = modelAt(found, delay);
        }
    }
    // A limit that clamps no capture is not seen: whatever value the search
    // left there means nothing.
    for (LoopModel &m : byDelay) {
        if (std::none_of(captures.begin(), captures.end(), [&](const Capture &c) {
                return m.clampedSamples(c.gains, c.step, int(c.response.size())) > 0;
            }))
            m.limit = LoopModel::unseenLimit;
    }
    const int best = int(std::min_element(costOf.begin(), costOf.end()) - costOf.begin());
    result.model = byDelay[best];
    result.residual = costOf[best];
    result.describesDrive = result.residual <= worstResidual + 2.0 * noiseAmperes / step;
    for (int d = 0; d < LoopModel::mostDelay; ++d) {
        if (d != best && costOf[d] <= alikeResidual * result.residual)
            result.alike.append(byDelay[d]);
    }
    return result;
}
