#pragma once

#include "support/SupportBundle.h"

#include <QByteArray>
#include <QList>
#include <utility>

// The text files of a support bundle, made from its content.
namespace SupportBundleText {

// The fault history with each fault by name, the most recent record first.
QByteArray faultHistory(const FaultHistory &history);
// The gains, test current and metrics of each capture.
QByteArray captures(const QList<StepRun> &captures);
QByteArray versions(const SupportBundleContent &content);
QByteArray lines(const QStringList &lines);

// What the bundle will hold, for the user to see before anything is written:
// each file with its size, then what in it may be private (the adapter's
// serial number, the recent frames, the picture of the window).
QString whatItHolds(const SupportBundleContent &content);
// Drops the screenshot and/or the recent frames, noting it in the README.
void leaveOut(SupportBundleContent &content, bool screenshot, bool recentFrames);

// Every file of the bundle by name, in the order they are written; README.txt
// first, saying what each of the others holds and what could not be had.
QList<std::pair<QString, QByteArray>> files(const SupportBundleContent &content);

} // namespace SupportBundleText
