#pragma once

#include "tuning/CurrentLoopGains.h"

#include <QCoroTask>
#include <QVector>
#include <optional>

// Runs one current step test with given gains: on the drive through the
// documented Start exchanges, or on a model of it.
class StepTester {
public:
    virtual ~StepTester() = default;
    // The captured response in amperes, or nothing when the test did not
    // complete (an exchange gave up, or the test was stopped).
    virtual QCoro::Task<std::optional<QVector<float>>> run(CurrentLoopGains gains) = 0;
};
