#pragma once

#include "shell/FileDialogs.h"

// File dialogs as QFileDialog, modal to the window that asks. The awaiting
// coroutine resumes when the dialog closes; the event loop keeps running.
class QtFileDialogs final : public FileDialogs {
public:
    QCoro::Task<QString> openFile(QWidget *parent, QString caption, QString filter) override;
    QCoro::Task<QString> saveFile(QWidget *parent, QString caption, QString filter, QString defaultSuffix = QString()) override;
};
