#include "tuning/StepRun.h"

StepRun StepRun::of(QVector<float> stepResponse, float kp, float ki, float testCurrent, QString source,
                    QDateTime taken)
{
    StepRun run;
    run.metrics = StepMetrics::of(stepResponse, testCurrent);
    run.stepResponse = std::move(stepResponse);
    run.kp = kp;
    run.ki = ki;
    run.testCurrent = testCurrent;
    run.taken = taken.toUTC();
    run.source = std::move(source);
    return run;
}
