#pragma once

#include "shell/FileDialogs.h"

#include <QFileInfo>
#include <QStringList>

// File dialogs that answer at once with a preset path; an empty path is a cancel.
class FakeFileDialogs final : public FileDialogs {
public:
    QCoro::Task<QString> openFile(QWidget *, QString, QString filter) override
    {
        filters << filter;
        co_return QString(answer); // QCoro moves from an lvalue given to co_return
    }
    // As the real dialog, adds the default suffix to a name typed without one.
    QCoro::Task<QString> saveFile(QWidget *, QString, QString filter, QString defaultSuffix) override
    {
        filters << filter;
        suffixes << defaultSuffix;
        if (!answer.isEmpty() && !defaultSuffix.isEmpty() && QFileInfo(answer).suffix().isEmpty())
            co_return answer + QLatin1Char('.') + defaultSuffix;
        co_return QString(answer); // QCoro moves from an lvalue given to co_return
    }

    QString answer;
    QStringList filters;
    QStringList suffixes; // the default suffix each save dialog was given
};
