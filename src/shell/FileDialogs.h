#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

// The open and save dialogs go through here. The application shows a file
// dialog and resumes when it closes; tests answer with a path or a cancel.
// An empty string means the user cancelled.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // filter uses Qt's form, e.g. "*.ktp (*.ktp);;All Files (*.*) (*)".
    virtual QCoro::Task<QString> openFile(QWidget *parent, QString caption, QString filter) = 0;
    // With a defaultSuffix ("zip") the dialog adds it to a name typed without
    // one before it checks whether the file exists, so it asks before replacing.
    virtual QCoro::Task<QString> saveFile(QWidget *parent, QString caption, QString filter, QString defaultSuffix = QString()) = 0;
};
