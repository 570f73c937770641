#include "sysconfig/gui/EntryBoxEvents.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace {
bool isNumberCharacter(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.');
}
} // namespace

void EntryBoxEvents::watch(QLineEdit *box)
{
    box->installEventFilter(this);
}

bool EntryBoxEvents::eventFilter(QObject *watched, QEvent *event)
{
    auto *box = qobject_cast<QLineEdit *>(watched);
    if (!box)
        return QObject::eventFilter(watched, event);

    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            emit enterPressed(box);
            return true;
        case Qt::Key_Backspace:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Escape:
        case Qt::Key_Delete:
            return false;
        default:
            break;
        }
        const QString text = key->text();
        // Keys that type nothing (arrows, Home, End) only move the cursor.
        if (text.isEmpty())
            return false;
        return !(text.size() == 1 && isNumberCharacter(text.front()) && !(key->modifiers() & Qt::ControlModifier));
    }
    if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        const bool usersMove = reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason
            || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason
            || reason == Qt::OtherFocusReason;
        if (usersMove && box->isEnabled() && box->isVisible())
            emit left(box);
    }
    return QObject::eventFilter(watched, event);
}
