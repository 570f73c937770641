// The step-history file reader: arbitrary bytes as a history file from a
// colleague. What it accepts keeps the file's limits, and writing what was
// read and reading that again gives the same runs with the same samples.
#include "tuning/StepHistoryFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    QString error;
    const auto first = StepHistoryFile::read(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), &error);
    if (!first) {
        if (error.isEmpty())
            __builtin_trap();
        return 0;
    }
    if (first->size() > StepHistoryFile::maximumRuns)
        __builtin_trap();
    for (const StepRun &run : *first) {
        if (run.stepResponse.size() > StepHistoryFile::maximumSamples)
            __builtin_trap();
    }
    const auto second = StepHistoryFile::read(StepHistoryFile::write(*first), &error);
    if (!second || second->size() != first->size())
        __builtin_trap();
    for (qsizetype i = 0; i < first->size(); ++i) {
        if ((*second)[i].stepResponse != (*first)[i].stepResponse || (*second)[i].kp != (*first)[i].kp
            || (*second)[i].ki != (*first)[i].ki)
            __builtin_trap();
    }
    return 0;
}
