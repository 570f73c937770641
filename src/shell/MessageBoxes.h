#pragma once

#include "link/Messages.h"

#include <QPointer>
#include <QWidget>

// Messages shown as message boxes with an OK button, modal to the main
// window. The awaiting coroutine resumes when the user has closed the box;
// the event loop keeps running meanwhile.
class MessageBoxes final : public Messages {
public:
    // The window the boxes are modal to; without one they are modal to the application.
    void setParentWindow(QWidget *window) { m_parent = window; }

    QCoro::Task<> show(QString text, QString title, MessageIcon icon = MessageIcon::None) override;

private:
    QPointer<QWidget> m_parent;
};
