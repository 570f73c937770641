/*
 * Answers timing questions from one reply's write log, whose (monotonic time, running byte total)
 * pairs the drive appends in time order.
 */
#include "ReplyRecord.h"

#include <time.h>

qint64 monotonicUs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

int ReplyRecord::bytesWrittenBy(qint64 us) const
{
    int written = 0;
    for (const auto &[atUs, total] : writes) {
        if (atUs > us)
            break;
        written = total;
    }
    return written;
}

qint64 ReplyRecord::completeAtUs() const
{
    for (const auto &[atUs, total] : writes) {
        // A reply with 0 planned bytes never counts as complete.
        if (total >= plannedBytes && plannedBytes > 0)
            return atUs;
    }
    return -1;
}
