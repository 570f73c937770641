#pragma once

#include <QObject>
#include <QSet>

class QLineEdit;

// The entry boxes of the system configuration window take only digits, "."
// and Backspace; every other character (control characters such as the
// clipboard shortcuts included) is discarded. Enter commits the entry and
// the box keeps the focus; leaving the box by mouse or keyboard commits it
// again. Moves of the focus that are not the user's (a message box opening,
// the window being disabled or closed) commit nothing, and neither does
// leaving a box that the program moved the focus into (a button hidden
// before it in the tab chain): only a box the user went into is committed
// when the user leaves it.
class EntryBoxEvents : public QObject {
    Q_OBJECT
public:
    explicit EntryBoxEvents(QObject *parent = nullptr);

    void watch(QLineEdit *box);

signals:
    void enterPressed(QLineEdit *box);
    void left(QLineEdit *box);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool enteredByUser(Qt::FocusReason reason) const;

    QSet<QObject *> m_enteredByUser;
};
