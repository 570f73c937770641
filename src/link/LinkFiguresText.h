#pragma once

#include "link/LinkHealth.h"

#include <QString>
#include <QStringList>

// The link's figures in words: the same text in the Com Config window, the
// status panel's tooltip, tunevo-cli's statistics and the support bundle.
namespace LinkFiguresText {

QString faultName(AttemptFault kind);
// "8.1 ms"
QString milliseconds(qint64 us);
// "1.52 ms": to 10 us, well within a byte time (286 us at 38400 bit/s).
QString preciseMilliseconds(qint64 us);
// "turnaround median 1.52 ms, 99 % 1.61 ms, worst 2.30 ms"
QString spread(const QString &name, const LatencySpread &spread, bool withWorst);
// Every figure, one topic a line.
QStringList lines(const LinkFigures &figures);
// A few short lines for a small space; lines() holds the rest.
QStringList summary(const LinkFigures &figures);
// The warning shown when retries pass 1 % of the last 100 exchanges.
QString highRetriesWarning(const LinkFigures &figures);

} // namespace LinkFiguresText
