#pragma once

#include "link/RecentFrames.h"

#include <QByteArray>
#include <QDateTime>

// The recent frames as text, in the line trace's own format (a time in
// milliseconds, then TX, RX or the attempt's outcome) so that one reader
// serves both. Attempts also carry their reply time and an exception reply's
// meaning; bytes left in the port by a short or too long reply show as
// "RX (left in the port)".
namespace RecentFramesText {

// nowUs on the link's clock and `now` on the wall clock are the same instant,
// so that the header can say when the first event happened.
QByteArray format(const QList<RecentFrames::Event> &events, qint64 dropped, qint64 nowUs, const QDateTime &now);

} // namespace RecentFramesText
