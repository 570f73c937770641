#pragma once

#include "link/Messages.h"

#include <QList>

// Message seam for tests: records every message and answers OK at once.
class RecordingMessages final : public Messages {
public:
    struct Shown {
        QString text;
        QString title;
        MessageIcon icon;
    };

    QCoro::Task<> show(QString text, QString title, MessageIcon icon) override
    {
        shown.append({text, title, icon});
        co_return;
    }

    QStringList texts() const
    {
        QStringList list;
        for (const auto &s : shown)
            list << s.text;
        return list;
    }

    QList<Shown> shown;
};
