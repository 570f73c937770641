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

    // The link's own "Fail in  reveiving monitor datas ！" boxes apart: on a
    // real line a reply given up on that lands during the next attempt can
    // bring one (judge those against the line's records).
    static bool isReceiveFault(const Shown &s)
    {
        return s.text == QStringLiteral("Fail in  reveiving monitor datas \uFF01") && s.title == QStringLiteral("Com Error");
    }
    QStringList textsBesideReceiveFaults() const
    {
        QStringList list;
        for (const auto &s : shown) {
            if (!isReceiveFault(s))
                list << s.text;
        }
        return list;
    }
    int receiveFaults() const
    {
        int count = 0;
        for (const auto &s : shown)
            count += isReceiveFault(s) ? 1 : 0;
        return count;
    }

    QList<Shown> shown;
};
