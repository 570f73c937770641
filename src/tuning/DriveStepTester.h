#pragma once

#include "tuning/CurrentLoopDrive.h"
#include "tuning/StepTester.h"

#include <functional>

// Step tests on the drive: the documented Start exchanges with the
// candidate's gains and the test current.
class DriveStepTester final : public StepTester {
public:
    DriveStepTester(CurrentLoopDrive &drive, float testCurrent);

    // Told of every capture as a Start would show it.
    void setCaptureObserver(std::function<void(const CurrentLoopDrive::Capture &)> observer)
    {
        m_observer = std::move(observer);
    }

    QCoro::Task<std::optional<QVector<float>>> run(CurrentLoopGains gains) override;

    // The last test did not complete because an exchange gave up (rather than
    // being stopped).
    bool failed() const { return m_failed; }
    // Every gain pair a test was started with.
    const QList<CurrentLoopGains> &tested() const { return m_tested; }

private:
    CurrentLoopDrive &m_drive;
    float m_testCurrent;
    std::function<void(const CurrentLoopDrive::Capture &)> m_observer;
    QList<CurrentLoopGains> m_tested;
    bool m_failed = false;
};
