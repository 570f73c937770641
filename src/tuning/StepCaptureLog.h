#pragma once

#include "tuning/StepMetrics.h"

#include <QDateTime>
#include <QList>
#include <QVector>

// One captured current step with the gains and test current it ran with.
struct StepCaptureRecord {
    QDateTime takenAt;
    float testCurrent = 0; // amperes
    float kp = 0;
    float ki = 0;
    QVector<float> stepResponse; // amperes, one entry per sample

    StepMetrics metrics() const { return StepMetrics::of(stepResponse, testCurrent); }
};

// Where the support bundle takes the step captures of the run from.
class StepCaptureSource {
public:
    virtual ~StepCaptureSource() = default;
    // Oldest first.
    virtual QList<StepCaptureRecord> stepCaptures() const = 0;
};

// The captures the current-loop window shows, kept for the whole run: the
// last one and the one before it (drawn faintly behind it).
class StepCaptureLog final : public StepCaptureSource {
public:
    static constexpr int kept = 2;

    void add(StepCaptureRecord record)
    {
        m_captures.append(std::move(record));
        while (m_captures.size() > kept)
            m_captures.removeFirst();
    }
    QList<StepCaptureRecord> stepCaptures() const override { return m_captures; }

private:
    QList<StepCaptureRecord> m_captures;
};
