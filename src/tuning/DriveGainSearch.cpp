#include "tuning/DriveGainSearch.h"

#include "params/Numbers.h"
#include "tuning/TuningValues.h"

DriveGainSearch::DriveGainSearch(CurrentLoopDrive &drive, TuneTarget target, int maxTests)
    : m_drive(drive)
    , m_search(target, maxTests)
    , m_tester(drive, target.testCurrent)
{
}

void DriveGainSearch::setCandidateObserver(std::function<void(const GainSearch::Candidate &)> observer)
{
    m_search.setCandidateObserver(std::move(observer));
}

void DriveGainSearch::setCaptureObserver(std::function<void(const CurrentLoopDrive::Capture &)> observer)
{
    m_tester.setCaptureObserver(std::move(observer));
}

QCoro::Task<DriveGainSearch::Outcome> DriveGainSearch::run()
{
    // Reading the gains shows them in the boxes and keeps them as the window's values.
    if (!co_await m_drive.load())
        co_return Outcome::Failed;
    m_starting = {int(Numbers::roundHalfEven(m_drive.values().currentKp, 0)),
                  int(Numbers::roundHalfEven(m_drive.values().currentKi, 0))};
    m_startingKnown = true;
    if (m_stop && m_stop()) {
        m_restored = true; // nothing was written yet
        co_return Outcome::Stopped;
    }

    m_drive.setStopCheck(m_stop);
    const GainSearch::End end = co_await m_search.run(m_tester, m_starting);
    m_drive.setStopCheck({});
    if (end == GainSearch::End::Interrupted && m_tester.failed()) {
        // The exchange's own message has been shown; the drive gets its gains back if it still answers.
        co_await restore();
        co_return Outcome::Failed;
    }

    const std::optional<int> best = m_search.best();
    if (end == GainSearch::End::Interrupted || !best) {
        const bool back = co_await restore();
        if (!back)
            co_return Outcome::Failed;
        co_return end == GainSearch::End::Interrupted ? Outcome::Stopped : Outcome::NotFound;
    }
    const CurrentLoopGains gains = m_search.candidates().at(*best).gains;
    if (!co_await m_drive.writeGains(gains))
        co_return Outcome::Failed;
    // Stopped while the best was being written: the starting gains still go back.
    if (m_stop && m_stop()) {
        const bool back = co_await restore();
        co_return back ? Outcome::Stopped : Outcome::Failed;
    }
    co_return Outcome::Found;
}

QCoro::Task<bool> DriveGainSearch::restore()
{
    if (!m_startingKnown)
        co_return false;
    m_restored = co_await m_drive.writeGains(m_starting);
    co_return m_restored;
}
