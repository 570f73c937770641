/*
 * Builds the JSON form of LinkFigures, keyed by the same fault names the text uses and the
 * ExchangeKinds keys, so both outputs name things alike. Counts and times go in as doubles, the
 * number type QJsonValue holds. Each exchange kind's latency nests its since-open spread, which
 * has a worst time, and a last100 spread, which has none.
 */
#include "link/LinkFiguresJson.h"

#include "link/LinkFiguresText.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
QJsonObject spreadObject(const LatencySpread &spread, bool withWorst)
{
    QJsonObject object {
        {QStringLiteral("medianUs"), double(spread.medianUs)},
        {QStringLiteral("p99Us"), double(spread.p99Us)},
    };
    // Only the since-open spreads carry worstUs; the recent ones leave it out.
    if (withWorst)
        object.insert(QStringLiteral("worstUs"), double(spread.worstUs));
    return object;
}
} // namespace

QByteArray LinkFiguresJson::format(const LinkFigures &figures)
{
    QJsonObject faults;
    // Every fault kind gets a key, zero counts included, so a script finds all of them each time.
    for (int kind = 0; kind < attemptFaultCount; ++kind)
        faults.insert(LinkFiguresText::faultName(AttemptFault(kind)), double(figures.faults[size_t(kind)]));
    QJsonObject exceptions;
    // Each code becomes two lowercase hex digits: code 2 is "02", code 11 is "0b".
    for (const auto &[code, count] : figures.exceptions)
        exceptions.insert(QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')), double(count));
    // The recent window's counts are ints and go in as they are, with retriesHigh as a boolean.
    const QJsonObject recent {
        {QStringLiteral("exchanges"), figures.recentExchanges},
        {QStringLiteral("retries"), figures.recentRetries},
        {QStringLiteral("retriesHigh"), figures.retriesHigh()},
    };
    QJsonObject latency;
    for (const KindLatency &kind : figures.latency) {
        const QJsonObject last100 {
            {QStringLiteral("replies"), double(kind.recentTurnaround.count)},
            {QStringLiteral("turnaroundUs"), spreadObject(kind.recentTurnaround, false)},
            {QStringLiteral("completeUs"), spreadObject(kind.recentComplete, false)},
        };
        latency.insert(ExchangeKinds::key(kind.kind), QJsonObject {
            {QStringLiteral("replies"), double(kind.turnaround.count)},
            {QStringLiteral("turnaroundUs"), spreadObject(kind.turnaround, true)},
            {QStringLiteral("completeUs"), spreadObject(kind.complete, true)},
            {QStringLiteral("last100"), last100},
        });
    }
    const QJsonObject looks {
        {QStringLiteral("replies"), double(figures.lookTimes)},
        {QStringLiteral("medianUs"), double(figures.lookMedianUs)},
        {QStringLiteral("p99Us"), double(figures.lookP99Us)},
        {QStringLiteral("worstUs"), double(figures.lookWorstUs)},
    };
    // openedAt is UTC ISO text, or null when no port has opened in this run.
    const QJsonObject root {
        {QStringLiteral("device"), figures.device},
        {QStringLiteral("openedAt"), figures.openedAt.isValid() ? QJsonValue(figures.openedAt.toUTC().toString(Qt::ISODate)) : QJsonValue()},
        {QStringLiteral("portOpen"), figures.portOpen},
        {QStringLiteral("exchanges"), double(figures.exchanges)},
        {QStringLiteral("attempts"), double(figures.attempts)},
        {QStringLiteral("retries"), double(figures.retries)},
        {QStringLiteral("giveUps"), double(figures.giveUps)},
        {QStringLiteral("notSent"), double(figures.notSent)},
        {QStringLiteral("failedAttempts"), faults},
        {QStringLiteral("exceptions"), exceptions},
        {QStringLiteral("latency"), latency},
        {QStringLiteral("toolLooks"), looks},
        {QStringLiteral("last100"), recent},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}
