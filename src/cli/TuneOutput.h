#pragma once

#include "tuning/CurrentLoopGains.h"
#include "tuning/LoopFit.h"
#include "tuning/TuneTarget.h"

#include <QString>
#include <optional>

class ResultOutput;

// What tune prints on standard output: a line per candidate with its verdict
// and a final line, or with --json one JSON object per line for each (every
// outcome ends with the final one).
class TuneOutput {
public:
    TuneOutput(ResultOutput &out, bool json, TuneTarget target);

    void candidate(int test, CurrentLoopGains gains, const TuneTarget::Judgement &judgement);
    // A note on the run (a change of plan).
    void note(const QString &kind, const QString &text);
    // The model fitted to the captures, and the gains designed on it with their predicted figures.
    void model(const LoopFit::Result &fit);
    void design(CurrentLoopGains gains, const StepMetrics &predicted);

    struct Result {
        std::optional<CurrentLoopGains> chosen;
        QString drive;   // "kept", "restored", "not restored"
        QString reason;  // why nothing was chosen, or empty
        int tests = 0;
        QString rule = {};  // how the chosen gains were chosen among those that met the target
        QString limit = {}; // which gain limit bounded the choice, or empty
    };
    void result(const Result &result);

    // "Kp 1000, Ki 200: rise 3.1 samples, ..., error 0.002 A: meets the target".
    static QString candidateLine(CurrentLoopGains gains, const TuneTarget::Judgement &judgement, const TuneTarget &target);

private:
    ResultOutput &m_out;
    bool m_json;
    TuneTarget m_target;
};
