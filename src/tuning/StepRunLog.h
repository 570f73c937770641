#pragma once

#include "tuning/StepRun.h"

// The step tests of this run of the program, oldest first, for readers that
// only look (a support bundle, the history view).
class StepRunLog {
public:
    virtual ~StepRunLog() = default;
    virtual int runCount() const = 0;
    virtual const StepRun &runAt(int index) const = 0;
};
