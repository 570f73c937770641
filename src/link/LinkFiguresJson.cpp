#include "link/LinkFiguresJson.h"

#include "link/LinkFiguresText.h"

#include <QJsonDocument>
#include <QJsonObject>

QByteArray LinkFiguresJson::format(const LinkFigures &figures)
{
    QJsonObject faults;
    for (int kind = 0; kind < attemptFaultCount; ++kind)
        faults.insert(LinkFiguresText::faultName(AttemptFault(kind)), double(figures.faults[size_t(kind)]));
    QJsonObject exceptions;
    for (const auto &[code, count] : figures.exceptions)
        exceptions.insert(QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')), double(count));
    const QJsonObject recent {
        {QStringLiteral("exchanges"), figures.recentExchanges},
        {QStringLiteral("retries"), figures.recentRetries},
        {QStringLiteral("retriesHigh"), figures.retriesHigh()},
    };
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
        {QStringLiteral("replyTimes"), double(figures.replyTimes)},
        {QStringLiteral("replyTimeMedianUs"), double(figures.medianUs)},
        {QStringLiteral("replyTimeP99Us"), double(figures.p99Us)},
        {QStringLiteral("replyTimeWorstUs"), double(figures.worstUs)},
        {QStringLiteral("last100"), recent},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}
