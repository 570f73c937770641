/*
 * Formats the tune run either as readable lines or, with json set, as one compact JSON object per
 * line, and hands each line to ResultOutput, which adds the newline and tracks failures. Text and
 * JSON share the same rounding: figures are printed to fixed decimals, and the JSON numbers are
 * parsed back from that printed text, so both forms show the same values. A missing metric becomes
 * a word such as "not measured" in text and null in JSON.
 */
#include "cli/TuneOutput.h"

#include "cli/ResultOutput.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace {
// For example 3.14159 with 1 decimal and unit " samples" gives "3.1 samples"; an empty value gives
// missing.
template<typename T>
QString figure(const std::optional<T> &value, int decimals, const QString &unit, const QString &missing)
{
    return value ? QString::number(double(*value), 'f', decimals) + unit : missing;
}

template<typename T>
QJsonValue jsonFigure(const std::optional<T> &value, int decimals)
{
    // An absent figure becomes JSON null instead of being dropped, so each key is present in every
    // object.
    if (!value)
        return QJsonValue(QJsonValue::Null);
    // The figure as printed, so the two forms agree.
    return QString::number(double(*value), 'f', decimals).toDouble();
}

QString jsonLine(const QJsonObject &object)
{
    // Compact form keeps the object on one line; the line break comes from ResultOutput::line.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}
} // namespace

TuneOutput::TuneOutput(ResultOutput &out, bool json, TuneTarget target)
    : m_out(out)
    , m_json(json)
    , m_target(target)
{
}

QString TuneOutput::candidateLine(CurrentLoopGains gains, const TuneTarget::Judgement &judgement, const TuneTarget &target)
{
    const StepMetrics &metrics = judgement.metrics;
    // Unset metrics are printed as words rather than numbers, and a settling time that was never
    // reached reads "not settled".
    return QStringLiteral("Kp %1, Ki %2: rise %3, overshoot %4, settling %5, error %6: %7")
        .arg(gains.kp)
        .arg(gains.ki)
        .arg(figure(metrics.riseSamples, 1, QStringLiteral(" samples"), QStringLiteral("not measured")),
             figure(metrics.overshootPercent, 1, QStringLiteral(" %"), QStringLiteral("not measured")),
             figure(metrics.settlingSamples, 0, QStringLiteral(" samples"), QStringLiteral("not settled")),
             figure(metrics.steadyStateError, 3, QStringLiteral(" A"), QStringLiteral("not measured")),
             target.reason(judgement));
}

void TuneOutput::candidate(int test, CurrentLoopGains gains, const TuneTarget::Judgement &judgement)
{
    if (!m_json) {
        m_out.line(candidateLine(gains, judgement, m_target));
        return;
    }
    const StepMetrics &metrics = judgement.metrics;
    QJsonObject object;
    // candidate carries the test number the caller passes, so the JSON lines can be matched to the
    // progress count.
    object.insert(QStringLiteral("candidate"), test);
    object.insert(QStringLiteral("kp"), gains.kp);
    object.insert(QStringLiteral("ki"), gains.ki);
    object.insert(QStringLiteral("riseSamples"), jsonFigure(metrics.riseSamples, 1));
    object.insert(QStringLiteral("overshootPercent"), jsonFigure(metrics.overshootPercent, 1));
    object.insert(QStringLiteral("settlingSamples"), jsonFigure(metrics.settlingSamples, 0));
    object.insert(QStringLiteral("steadyStateError"), jsonFigure(metrics.steadyStateError, 3));
    // The verdict is one of two fixed words, and reason gives the target's explanation of it.
    object.insert(QStringLiteral("verdict"), judgement.meetsTarget ? QStringLiteral("meets") : QStringLiteral("misses"));
    object.insert(QStringLiteral("reason"), m_target.reason(judgement));
    m_out.line(jsonLine(object));
}

void TuneOutput::note(const QString &kind, const QString &text)
{
    if (!m_json) {
        m_out.line(QStringLiteral("%1: %2").arg(kind, text));
        return;
    }
    QJsonObject object;
    // kind becomes the object's only key, so a note of kind "note" prints as {"note": text}.
    object.insert(kind, text);
    m_out.line(jsonLine(object));
}

void TuneOutput::model(const LoopFit::Result &fit)
{
    const LoopModel &m = fit.model;
    if (!m_json) {
        // residual is a fraction of the step: 0.0123 prints as "1.23 %".
        m_out.line(QStringLiteral("model: %1; fit residual %2 % of the step%3")
                       .arg(m.text())
                       .arg(fit.residual * 100.0, 0, 'f', 2)
                       .arg(fit.describesDrive ? QString() : QStringLiteral(" (does not describe the drive)")));
        return;
    }
    QJsonObject object;
    // Rounded to one decimal through text, like jsonFigure.
    object.insert(QStringLiteral("timeConstantSamples"), QString::number(m.timeConstantSamples(), 'f', 1).toDouble());
    object.insert(QStringLiteral("delaySamples"), m.delay);
    object.insert(QStringLiteral("perKp"), m.perKp);
    object.insert(QStringLiteral("perKi"), m.perKi);
    // limitAmperes is null unless limitSeen reports a limit.
    object.insert(QStringLiteral("limitAmperes"), m.limitSeen() ? QJsonValue(m.limit) : QJsonValue(QJsonValue::Null));
    object.insert(QStringLiteral("residualPercent"), QString::number(fit.residual * 100.0, 'f', 2).toDouble());
    object.insert(QStringLiteral("describesDrive"), fit.describesDrive);
    m_out.line(jsonLine(QJsonObject {{QStringLiteral("model"), object}}));
}

void TuneOutput::design(CurrentLoopGains gains, const StepMetrics &predicted)
{
    if (!m_json) {
        // The design line has no settling figure; only rise, overshoot and error are shown for the
        // prediction.
        m_out.line(QStringLiteral("designed: Kp %1, Ki %2: predicted rise %3, overshoot %4, error %5")
                       .arg(gains.kp)
                       .arg(gains.ki)
                       .arg(figure(predicted.riseSamples, 1, QStringLiteral(" samples"), QStringLiteral("not measured")),
                            figure(predicted.overshootPercent, 1, QStringLiteral(" %"), QStringLiteral("not measured")),
                            figure(predicted.steadyStateError, 3, QStringLiteral(" A"), QStringLiteral("not measured"))));
        return;
    }
    QJsonObject object;
    object.insert(QStringLiteral("kp"), gains.kp);
    object.insert(QStringLiteral("ki"), gains.ki);
    object.insert(QStringLiteral("riseSamples"), jsonFigure(predicted.riseSamples, 1));
    object.insert(QStringLiteral("overshootPercent"), jsonFigure(predicted.overshootPercent, 1));
    object.insert(QStringLiteral("steadyStateError"), jsonFigure(predicted.steadyStateError, 3));
    m_out.line(jsonLine(QJsonObject {{QStringLiteral("designed"), object}}));
}

void TuneOutput::result(const Result &result)
{
    if (!m_json) {
        // Text mode prints rule and limit only when set, and leaves the drive state and test count
        // to JSON.
        if (!result.rule.isEmpty())
            m_out.line(QStringLiteral("rule: %1").arg(result.rule));
        if (!result.limit.isEmpty())
            m_out.line(QStringLiteral("limit: %1").arg(result.limit));
        if (result.chosen)
            m_out.line(QStringLiteral("chosen: Kp %1, Ki %2").arg(result.chosen->kp).arg(result.chosen->ki));
        else
            m_out.line(QStringLiteral("chosen: none (%1)").arg(result.reason));
        return;
    }
    QJsonObject object;
    // In JSON the keys depend on whether gains were chosen: chosen, rule and limit with gains; a
    // null chosen and reason without.
    if (result.chosen) {
        QJsonObject chosen;
        chosen.insert(QStringLiteral("kp"), result.chosen->kp);
        chosen.insert(QStringLiteral("ki"), result.chosen->ki);
        object.insert(QStringLiteral("chosen"), chosen);
        object.insert(QStringLiteral("rule"), result.rule);
        object.insert(QStringLiteral("limit"), result.limit.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(result.limit));
    } else {
        object.insert(QStringLiteral("chosen"), QJsonValue(QJsonValue::Null));
        object.insert(QStringLiteral("reason"), result.reason);
    }
    object.insert(QStringLiteral("drive"), result.drive);
    object.insert(QStringLiteral("tests"), result.tests);
    // Wrapped under one top-level key, result, as model and designed are, so a reader can tell the
    // lines apart by their key.
    m_out.line(jsonLine(QJsonObject {{QStringLiteral("result"), object}}));
}
