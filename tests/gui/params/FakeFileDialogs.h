#pragma once

#include "shell/FileDialogs.h"

#include <QStringList>

// File dialogs that answer at once with a preset path; an empty path is a cancel.
class FakeFileDialogs final : public FileDialogs {
public:
    QCoro::Task<QString> openFile(QWidget *, QString, QString filter) override
    {
        filters << filter;
        co_return QString(answer); // QCoro moves from an lvalue given to co_return
    }
    QCoro::Task<QString> saveFile(QWidget *, QString, QString filter) override
    {
        filters << filter;
        co_return QString(answer); // QCoro moves from an lvalue given to co_return
    }

    QString answer;
    QStringList filters;
};
