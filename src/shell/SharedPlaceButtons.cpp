/*
 * Lets two buttons share one place. show swaps which button is visible and carries the focus
 * across. An event filter on both buttons swallows a press that lands on one button soon after the
 * other was released, judged by the double-click interval, and once a press is swallowed its
 * release is swallowed too.
 */
#include "shell/SharedPlaceButtons.h"

#include "shell/ProgramFocusMove.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QStyleHints>

SharedPlaceButtons::SharedPlaceButtons(QAbstractButton *first, QAbstractButton *second, QObject *parent)
    : QObject(parent)
    , m_first(first)
    , m_second(second)
{
    first->installEventFilter(this);
    second->installEventFilter(this);
}

QAbstractButton *SharedPlaceButtons::other(QObject *button) const
{
    // Any object other than the first button, including null, maps to the first button.
    return button == m_first ? m_second.data() : m_first.data();
}

void SharedPlaceButtons::show(QAbstractButton *button)
{
    QAbstractButton *hidden = other(button);
    // Nothing happens when the given button is null or the other one has been deleted.
    if (!button || !hidden)
        return;
    // While this guard lives, the focus changes that follow are marked as made by the program.
    const ProgramFocusMove programMove;
    const bool hadFocus = hidden->hasFocus();
    button->show();
    // Focus moves before the old button is hidden, so hiding it cannot pass the focus on along the
    // tab chain.
    if (hadFocus)
        button->setFocus(Qt::OtherFocusReason);
    hidden->hide();
}

bool SharedPlaceButtons::eventFilter(QObject *watched, QEvent *event)
{
    auto *button = qobject_cast<QAbstractButton *>(watched);
    if (!button || (button != m_first && button != m_second))
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Only a press that follows a release on the other button counts; a repeated press on the
        // same button always goes through.
        const bool afterOther = m_lastReleased && m_lastReleased == other(button);
        // Timestamps are in milliseconds: with a 400 ms interval, a press 250 ms after the other
        // button's release is swallowed, and one 500 ms after goes through.
        const bool soon = mouse->timestamp() - m_lastReleaseTimestamp
            < quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval());
        // The platform reports the second click of a double click as such.
        if (afterOther && (event->type() == QEvent::MouseButtonDblClick || soon)) {
            // Remembered so that the matching release is swallowed as well.
            m_swallowing = button;
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        const bool swallowed = m_swallowing == button;
        m_swallowing = nullptr;
        // Every release, swallowed or not, becomes the reference for the next press.
        m_lastReleased = button;
        m_lastReleaseTimestamp = static_cast<QMouseEvent *>(event)->timestamp();
        if (swallowed)
            return true;
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
