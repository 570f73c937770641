#pragma once

#include "tuning/StepRun.h"

#include <QByteArray>
#include <QList>
#include <optional>

// The step history as a JSON file, to compare runs on another day or send
// them to a colleague:
//
//   {"format": "tunevo-step-history", "version": 1, "runs": [
//     {"taken": "2026-12-15T09:30:12.345Z", "source": "Start",
//      "kp": 1000, "ki": 200, "testCurrent": 1,
//      "riseSamples": 13.7, "overshootPercent": 0.3, "settlingSamples": 25,
//      "steadyStateError": 0.001, "samples": [0, 0.0439453125, ...]}]}
//
// The figures are written for whoever reads the file; opening it measures
// them again from the samples.
namespace StepHistoryFile {
inline constexpr int version = 1;
inline constexpr qint64 maximumBytes = 32 * 1024 * 1024;
inline constexpr int maximumRuns = 1000;
inline constexpr int maximumSamples = 1000;
// The drive's capture holds amperes x 1024 in 16 bits.
inline constexpr double maximumAmperes = 32.0;

QByteArray write(const QList<StepRun> &runs);
// Nothing, with the reason in *error, when the bytes are not such a file.
std::optional<QList<StepRun>> read(const QByteArray &bytes, QString *error);
} // namespace StepHistoryFile
