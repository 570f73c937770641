#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

// Yes-or-no questions before an action that changes the drive go through
// here. The application shows a question box and resumes with the answer when
// it is closed; tests answer at once.
class Questions {
public:
    virtual ~Questions() = default;
    // True for yes; a box closed any other way is a no.
    virtual QCoro::Task<bool> ask(QWidget *parent, QString text, QString title) = 0;
};
