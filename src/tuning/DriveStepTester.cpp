/*
 * Runs each candidate's step test as a Start on its gains and the fixed test current, and returns
 * the captured response only when that Start completes.
 */
#include "tuning/DriveStepTester.h"

DriveStepTester::DriveStepTester(CurrentLoopDrive &drive, float testCurrent)
    : m_drive(drive)
    , m_testCurrent(testCurrent)
{
}

QCoro::Task<std::optional<QVector<float>>> DriveStepTester::run(CurrentLoopGains gains)
{
    // Recorded before the Start, so tested() also lists pairs whose test was stopped or failed.
    m_tested.append(gains);
    const CurrentLoopDrive::StartResult result = co_await m_drive.start(gains, m_testCurrent);
    // Reset on every run, so a stop clears it and failed() describes only the last test.
    m_failed = result.outcome == CurrentLoopDrive::Outcome::Failed;
    if (result.outcome != CurrentLoopDrive::Outcome::Done)
        co_return std::nullopt;
    if (m_observer)
        m_observer(result.capture);
    co_return result.capture.stepResponse;
}
