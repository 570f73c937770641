#include "tuning/StepMetrics.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {
// A deviation this many times the noise floor is the response, not noise.
constexpr float noiseMultiple = 3.0f;
// More apparent spikes than this are the response itself (fast ringing).
constexpr int mostSpikes = 4;

// Where the response first reaches level, interpolated between samples.
std::optional<float> firstCrossing(const QVector<float> &response, float level)
{
    for (int i = 0; i < response.size(); ++i) {
        if (response[i] >= level) {
            if (i == 0)
                return 0.0f;
            const float before = response[i - 1];
            return float(i - 1) + (level - before) / (response[i] - before);
        }
    }
    return std::nullopt;
}

struct Line {
    double at0 = 0;
    double slope = 0;
};

// Least-squares line through the samples from `from` to the end.
Line fitLine(const QVector<float> &x, qsizetype from)
{
    const qsizetype n = x.size() - from;
    double st = 0, sx = 0, stt = 0, stx = 0;
    for (qsizetype i = 0; i < n; ++i) {
        st += double(i);
        sx += x[from + i];
        stt += double(i) * double(i);
        stx += double(i) * x[from + i];
    }
    Line line;
    const double det = double(n) * stt - st * st;
    line.slope = det != 0 ? (double(n) * stx - st * sx) / det : 0;
    line.at0 = (sx - line.slope * st) / double(n);
    return line;
}

// The scatter of single samples about their neighbours' mean, which a
// smooth creep or a slow swing hardly has: x - (left + right) / 2 of white
// noise has 1.5 times its variance. A count's rounding is noise even on a
// quiet drive; a scatter beyond a few counts or 1 % of the level is the
// response itself (a swing at nearly the sampling rate), not noise.
float noiseOf(const QVector<float> &x, qsizetype from, float level)
{
    double ss = 0;
    int n = 0;
    for (qsizetype i = std::max<qsizetype>(1, from); i + 1 < x.size(); ++i, ++n) {
        const double d = x[i] - 0.5 * (x[i - 1] + x[i + 1]);
        ss += d * d;
    }
    const double estimate = n > 0 ? std::sqrt(ss / n / 1.5) : 0.0;
    const double least = StepMetrics::countAmperes / std::sqrt(12.0);
    const double most = std::max(3.0 * StepMetrics::countAmperes, 0.01 * std::abs(double(level)));
    return float(std::clamp(estimate, least, most));
}

// The samples flip from above +band to below -band about the trend (or back) at least twice.
bool swings(const QVector<float> &x, qsizetype from, const Line &line, float band)
{
    int side = 0;
    int flips = 0;
    for (qsizetype i = from; i < x.size(); ++i) {
        const double deviation = x[i] - (line.at0 + line.slope * double(i - from));
        const int now = deviation > band ? 1 : deviation < -band ? -1 : 0;
        if (now != 0 && side != 0 && now != side)
            ++flips;
        if (now != 0)
            side = now;
    }
    return flips >= 2;
}
} // namespace

QVector<float> StepMetrics::withoutSpikes(const QVector<float> &response, float testCurrent, QList<int> *spikes)
{
    QVector<float> clean = response;
    QList<int> found;
    const qsizetype n = response.size();
    if (n < 5) {
        if (spikes)
            *spikes = found;
        return clean;
    }
    // A spike stands out from both neighbours on each side by far more than
    // noise, in the same direction, while those neighbours agree.
    const float limit = std::max(8.0f * countAmperes, 0.15f * std::abs(testCurrent));
    const auto apart = [&](float a, float b) { return std::abs(a - b) > limit; };
    const auto sameSide = [](float d1, float d2) { return (d1 > 0) == (d2 > 0); };
    const float *x = response.constData();
    // Sample 0 is taken as the step begins, from standstill: a value far
    // from zero that the next samples do not share is damage.
    if (std::abs(x[0]) > limit && apart(x[0], x[1]) && apart(x[0], x[2]) && sameSide(x[0] - x[1], x[0] - x[2]))
        found << 0;
    for (qsizetype i = 1; i + 1 < n; ++i) {
        const float left = x[i] - x[i - 1];
        const float right = x[i] - x[i + 1];
        if (!apart(x[i], x[i - 1]) || !apart(x[i], x[i + 1]) || !sameSide(left, right))
            continue;
        if (std::abs(x[i + 1] - x[i - 1]) > 0.5f * std::min(std::abs(left), std::abs(right)))
            continue;
        // A swing that comes back two samples on is the response ringing.
        const bool farLeft = i < 2 || (apart(x[i], x[i - 2]) && sameSide(left, x[i] - x[i - 2]));
        const bool farRight = i + 2 >= n || (apart(x[i], x[i + 2]) && sameSide(right, x[i] - x[i + 2]));
        if (farLeft && farRight)
            found << int(i);
    }
    if (apart(x[n - 1], x[n - 2]) && apart(x[n - 1], x[n - 3]) && sameSide(x[n - 1] - x[n - 2], x[n - 1] - x[n - 3])
        && !apart(x[n - 2], x[n - 3]))
        found << int(n - 1);
    if (found.size() > mostSpikes)
        found.clear();
    for (int i : found) {
        if (i == 0)
            clean[0] = std::clamp(2.0f * x[1] - x[2], std::min(0.0f, x[1]), std::max(0.0f, x[1]));
        else if (i == n - 1)
            clean[i] = x[n - 2];
        else
            clean[i] = 0.5f * (x[i - 1] + x[i + 1]);
    }
    if (spikes)
        *spikes = found;
    return clean;
}

float StepMetrics::band() const
{
    return std::max(settlingBand * std::abs(finalLevel), noiseMultiple * noiseFloor);
}

StepMetrics StepMetrics::of(const QVector<float> &raw, float testCurrent)
{
    StepMetrics metrics;
    if (raw.size() < finalSamples || !(testCurrent > 0))
        return metrics;
    metrics.tooSmallCurrent = testCurrent < leastMeaningfulCurrent;
    metrics.smallCurrent = testCurrent < noisyCurrent;
    const QVector<float> response = withoutSpikes(raw, testCurrent, &metrics.spikes);
    const float final = std::accumulate(response.end() - finalSamples, response.end(), 0.0f) / finalSamples;
    metrics.finalLevel = final;
    metrics.steadyStateError = testCurrent - final;

    // The settled end: its trend tells creep, the scatter about it the noise.
    const qsizetype from = std::max<qsizetype>(0, response.size() - settledSamples);
    const Line end = fitLine(response, from);
    metrics.noiseFloor = noiseOf(response, from, final);
    metrics.inverted = final < -0.1f * testCurrent;
    // A response that never got going has no rise to measure.
    if (final < 0.1f * testCurrent)
        return metrics;

    const float band = metrics.band();
    const double drift = std::abs(end.slope) * double(response.size() - 1 - from);
    metrics.ringing = swings(response, from, end, band);
    metrics.creeping = !metrics.ringing && drift > std::max(0.01 * double(final), double(noiseMultiple * metrics.noiseFloor));

    metrics.startsAtLevel = response[0] >= 0.1f * final;
    const auto rise10 = firstCrossing(response, 0.1f * final);
    const auto rise90 = firstCrossing(response, 0.9f * final);
    if (rise10 && rise90 && !metrics.startsAtLevel) {
        metrics.riseSamples = *rise90 - *rise10;
        // A rise at one slope from 10 % to 90 %: the voltage, not the loop, set it.
        const int first = int(std::ceil(*rise10));
        const int last = int(std::floor(*rise90));
        if (last - first >= 4) {
            float least = response[first + 1] - response[first];
            float most = least;
            for (int i = first + 1; i < last; ++i) {
                least = std::min(least, response[i + 1] - response[i]);
                most = std::max(most, response[i + 1] - response[i]);
            }
            metrics.slopeLimited = least > 0 && most < 1.5f * least;
        }
    }

    const float peak = *std::max_element(response.begin(), response.end());
    // A peak within the noise is no overshoot.
    metrics.overshootPercent = peak - final > noiseMultiple * metrics.noiseFloor ? (peak - final) / final * 100.0f : 0.0f;

    if (!metrics.creeping && !metrics.ringing) {
        int settled = int(response.size());
        while (settled > 0 && std::abs(response[settled - 1] - final) <= band)
            --settled;
        if (settled < response.size() - finalSamples / 2)
            metrics.settlingSamples = settled;
    }
    return metrics;
}

QStringList StepMetrics::notes() const
{
    QStringList notes;
    for (int i : spikes)
        notes << QStringLiteral("spike at sample %1 rejected").arg(i);
    if (startsAtLevel)
        notes << QStringLiteral("sample 0 already at the level: no rise measured");
    if (ringing)
        notes << QStringLiteral("still swinging at the end");
    else if (creeping)
        notes << QStringLiteral("not settled: still moving at the end");
    if (inverted)
        notes << QStringLiteral("the response is inverted");
    if (slopeLimited)
        notes << QStringLiteral("the rise is a straight ramp: the bridge's voltage limits it; a smaller test current shows the loop");
    if (tooSmallCurrent)
        notes << QStringLiteral("below 0.1 A one count of 1/1024 A is more than 1 % of the step");
    else if (smallCurrent)
        notes << QStringLiteral("below 0.3 A the noise of a few counts is several percent of the step");
    return notes;
}
