#pragma once

#include "tuning/CurrentLoopGains.h"
#include "tuning/DriveStepTester.h"
#include "tuning/GainSearch.h"

#include <QCoroTask>
#include <functional>

class CurrentLoopDrive;

// The gain search on the drive, as the tuning window and the command line run
// it: the gains the drive holds are read first, the candidates are measured
// with the documented Start exchanges, and at the end the best candidate is
// written to the drive's RAM. When no candidate meets the target, or the
// search is stopped after the running exchange, or an exchange gives up, the
// starting gains are written back instead. Nothing is stored in EEPROM.
class DriveGainSearch {
public:
    enum class Outcome {
        Found,     // the best candidate is in the drive's RAM
        NotFound,  // no candidate met the target; the starting gains are back
        Stopped,   // stopped after the running exchange; the starting gains are back
        Failed,    // an exchange gave up (its message was shown); the starting gains were written back if the drive answered
    };

    DriveGainSearch(CurrentLoopDrive &drive, TuneTarget target, int maxTests);

    // Asked before each exchange of a step test: true stops the search there.
    void setStopCheck(std::function<bool()> stop) { m_stop = std::move(stop); }
    void setCandidateObserver(std::function<void(const GainSearch::Candidate &)> observer);
    void setCaptureObserver(std::function<void(const CurrentLoopDrive::Capture &)> observer);

    QCoro::Task<Outcome> run();
    // Writes the starting gains back (Restore).
    QCoro::Task<bool> restore();

    const GainSearch &search() const { return m_search; }
    GainSearch &search() { return m_search; }
    CurrentLoopGains starting() const { return m_starting; }
    bool startingKnown() const { return m_startingKnown; }
    // The starting gains are in the drive again (after a stop, a failure or a restore).
    bool restored() const { return m_restored; }
    const QList<CurrentLoopGains> &tested() const { return m_tester.tested(); }

private:
    CurrentLoopDrive &m_drive;
    GainSearch m_search;
    DriveStepTester m_tester;
    std::function<bool()> m_stop;
    CurrentLoopGains m_starting;
    bool m_startingKnown = false;
    bool m_restored = false;
};
