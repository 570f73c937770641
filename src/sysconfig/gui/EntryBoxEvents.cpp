#include "sysconfig/gui/EntryBoxEvents.h"

#include "shell/ProgramFocusMove.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

namespace {
bool isNumberCharacter(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.');
}
} // namespace

namespace {
// Sees every key press of the program: the focus a Tab or Backtab key moves
// while its press is delivered is the user's; the same reasons without such
// a key (a window becoming active, a control hidden) are the program's.
class TabKeyWatch final : public QObject {
public:
    static bool delivering() { return s_delivering; }
    static void install()
    {
        static TabKeyWatch *watch = nullptr;
        if (!watch && qApp) {
            watch = new TabKeyWatch;
            watch->setParent(qApp);
            qApp->installEventFilter(watch);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !s_delivering) {
                s_delivering = true;
                // Delivery is done when the event loop runs again.
                QTimer::singleShot(0, this, [] { s_delivering = false; });
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static inline bool s_delivering = false;
};
} // namespace

EntryBoxEvents::EntryBoxEvents(QObject *parent)
    : QObject(parent)
{
    TabKeyWatch::install();
}

void EntryBoxEvents::watch(QLineEdit *box)
{
    box->installEventFilter(this);
}

bool EntryBoxEvents::enteredByUser(Qt::FocusReason reason) const
{
    if (ProgramFocusMove::active())
        return false;
    switch (reason) {
    case Qt::MouseFocusReason:
    case Qt::ShortcutFocusReason:
        return true;
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
        return TabKeyWatch::delivering();
    default:
        return false;
    }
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
    const auto usersMove = [](Qt::FocusReason reason) {
        return !ProgramFocusMove::active()
            && (reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
                || reason == Qt::ShortcutFocusReason || reason == Qt::OtherFocusReason);
    };
    if (event->type() == QEvent::FocusIn) {
        // The window becoming active again (after a message box) keeps what the box was.
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (enteredByUser(reason))
            m_enteredByUser.insert(box);
        else if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            m_enteredByUser.remove(box);
    }
    if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (usersMove(reason) && m_enteredByUser.contains(box) && box->isEnabled() && box->isVisible())
            emit left(box);
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            m_enteredByUser.remove(box);
    }
    return QObject::eventFilter(watched, event);
}
