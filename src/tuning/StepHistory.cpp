/*
 * Keeps the runs in order with ids that count up from 1 and are never reused. The oldest runs are
 * trimmed beyond capacity, and `changed` is signalled after each add or non-empty clear.
 */
#include "tuning/StepHistory.h"

StepHistory::StepHistory(QObject *parent)
    : QObject(parent)
{
}

int StepHistory::indexOf(int id) const
{
    for (int i = 0; i < m_runs.size(); ++i) {
        if (m_runs[i].id == id)
            return i;
    }
    return -1;
}

const StepRun *StepHistory::find(int id) const
{
    const int index = indexOf(id);
    // The pointer points into `m_runs`, so a later add or clear can invalidate it.
    return index < 0 ? nullptr : &m_runs[index].run;
}

int StepHistory::add(StepRun run)
{
    const int id = m_nextId++;
    m_runs.append({id, std::move(run)});
    if (m_runs.size() > capacity)
        m_runs.remove(0, m_runs.size() - capacity);
    emit changed();
    return id;
}

void StepHistory::clear()
{
    if (m_runs.isEmpty())
        return;
    m_runs.clear();
    emit changed();
}
