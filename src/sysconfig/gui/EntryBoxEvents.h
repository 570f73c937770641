#pragma once

#include <QObject>

class QLineEdit;

// The entry boxes of the system configuration window take only digits, "."
// and Backspace; every other character (control characters such as the
// clipboard shortcuts included) is discarded. Enter commits the entry and
// the box keeps the focus; leaving the box by mouse or keyboard commits it
// again. Moves of the focus that are not the user's (a message box opening,
// the window being disabled or closed) commit nothing.
class EntryBoxEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void watch(QLineEdit *box);

signals:
    void enterPressed(QLineEdit *box);
    void left(QLineEdit *box);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
