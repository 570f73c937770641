#pragma once

#include <QList>
#include <QtGlobal>

struct ReplyPlan;

// The drive's transmit line: places the bytes of each reply at absolute
// instants. The drive has one transmitter, so a reply planned while an earlier
// one is still going out follows it instead of mixing with it.
class ReplyLine {
public:
    struct TimedByte {
        qint64 atUs; // the byte has fully arrived at the master
        char byte;
    };

    QList<TimedByte> place(const ReplyPlan &plan, qint64 requestEndUs);
    void clear() { m_freeUs = 0; }

private:
    qint64 m_freeUs = 0;
};
