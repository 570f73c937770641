#pragma once

#include "tuning/StepRunLog.h"

#include <QList>
#include <QObject>

// Every step test taken while the program runs, the oldest dropped beyond
// `capacity`, and runs opened from history files. Each run keeps one id for
// as long as it is kept, so views can refer to it while older runs drop off.
class StepHistory : public QObject, public StepRunLog {
    Q_OBJECT
public:
    static constexpr int capacity = 200;

    explicit StepHistory(QObject *parent = nullptr);

    int runCount() const override { return int(m_runs.size()); }
    const StepRun &runAt(int index) const override { return m_runs.at(index).run; }
    int idAt(int index) const { return m_runs.at(index).id; }
    // The index of a run by id; -1 once it is no longer kept.
    int indexOf(int id) const;
    const StepRun *find(int id) const;

    // Returns the new run's id.
    int add(StepRun run);
    void clear();

signals:
    // The runs kept changed: added, dropped or cleared.
    void changed();

private:
    struct Entry {
        int id;
        StepRun run;
    };
    QList<Entry> m_runs;
    int m_nextId = 1;
};
