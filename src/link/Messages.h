#pragma once

#include <QCoroTask>
#include <QString>

enum class MessageIcon { None, Information, Warning, Critical };

// Every modal message box of the system goes through here. The application
// shows a message box and resumes when the user has closed it; tests record
// the text and title and answer at once.
class Messages {
public:
    virtual ~Messages() = default;
    virtual QCoro::Task<> show(QString text, QString title, MessageIcon icon = MessageIcon::None) = 0;
};
