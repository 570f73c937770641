#include "shell/ChildWindowFrame.h"

#include <QAction>
#include <QEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMdiArea>
#include <QMouseEvent>

ChildWindowFrame::ChildWindowFrame(QWidget *content, Placement placement, QWidget *parent)
    : QMdiSubWindow(parent)
    , m_content(content)
    , m_placement(placement)
    , m_placedAt(content->pos())
{
    setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    // Every opening of a child window loads it afresh.
    content->setAttribute(Qt::WA_DeleteOnClose);

    const QSize contentSize = content->size();
    content->setFixedSize(contentSize);
    setWidget(content);
    setWindowTitle(content->windowTitle());
    setWindowIcon(content->windowIcon());

    // The keys of the close box. The frame holds the action itself: one that
    // lives only in a menu has no active shortcut while the menu is not shown.
    // They act while the focus is in the frame, which keepFocus() sees to.
    auto *closeAction = new QAction(tr("&Close"), this);
    closeAction->setObjectName(QStringLiteral("closeWindow"));
    closeAction->setShortcuts(closeKeys());
    closeAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(closeAction, &QAction::triggered, this, &QMdiSubWindow::close);
    addAction(closeAction);
    if (m_placement == Placement::Pinned) {
        setSystemMenu(nullptr);
    } else {
        // A fixed border: the menu offers no sizing, minimising or maximising.
        auto *menu = new QMenu(this);
        menu->addAction(closeAction);
        setSystemMenu(menu);
    }
    setOption(QMdiSubWindow::RubberBandResize, false);

    content->installEventFilter(this);
    m_contentGone = connect(content, &QObject::destroyed, this, [this] {
        hide();
        deleteLater();
    });
}

ChildWindowFrame::~ChildWindowFrame()
{
    // The content dies with the frame; it must not call back into a frame being destroyed.
    disconnect(m_contentGone);
    if (m_content)
        m_content->removeEventFilter(this);
}

QList<QKeySequence> ChildWindowFrame::closeKeys()
{
    // The platform's own keys first (Ctrl+W on most), then Ctrl+F4, which
    // closes a child window everywhere.
    QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Close);
    for (const QKeySequence &key : {QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::CTRL | Qt::Key_F4)}) {
        if (!keys.contains(key))
            keys << key;
    }
    return keys;
}

void ChildWindowFrame::placeIn(QMdiArea *area)
{
    area->addSubWindow(this);
    // Only inside the area does the frame know its border and title bar.
    const QMargins border = contentsMargins();
    setFixedSize(m_content->size().grownBy(border));
    move(m_placedAt);
}

void ChildWindowFrame::showContent()
{
    if (m_content)
        m_content->show();
    show();
    raise();
    if (auto *area = mdiArea())
        area->setActiveSubWindow(this);
    keepFocus();
}

void ChildWindowFrame::keepFocus()
{
    // A window disabled while it loads (or for good, after a failure) takes
    // no focus: the active frame then holds it itself, so that the keys still
    // reach the window. The content is left alone: a focus the program gives
    // a control must not start its write.
    QMdiArea *area = mdiArea();
    if (!area || area->activeSubWindow() != this)
        return;
    const QWidget *focus = area->window()->focusWidget();
    if (focus != this && !isAncestorOf(focus))
        setFocus(Qt::OtherFocusReason);
}

void ChildWindowFrame::closeHost(QWidget *content)
{
    if (!content)
        return;
    if (auto *frame = qobject_cast<QMdiSubWindow *>(content->parentWidget()))
        frame->close();
    else
        content->close();
}

void ChildWindowFrame::announceReadyToClose(QWidget *content)
{
    if (!content)
        return;
    if (auto *frame = qobject_cast<ChildWindowFrame *>(content->parentWidget()))
        emit frame->readyToClose();
}

bool ChildWindowFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content) {
        switch (event->type()) {
        case QEvent::HideToParent:
            hide();
            break;
        case QEvent::ShowToParent:
            show();
            break;
        case QEvent::WindowTitleChange:
            setWindowTitle(m_content->windowTitle());
            break;
        default:
            break;
        }
    }
    return QMdiSubWindow::eventFilter(watched, event);
}

void ChildWindowFrame::moveEvent(QMoveEvent *event)
{
    QMdiSubWindow::moveEvent(event);
    if (m_placement == Placement::Pinned && pos() != m_placedAt)
        move(m_placedAt);
}

void ChildWindowFrame::mouseMoveEvent(QMouseEvent *event)
{
    // A pinned window cannot be dragged by its title bar.
    if (m_placement == Placement::Pinned && event->buttons() != Qt::NoButton) {
        event->accept();
        return;
    }
    QMdiSubWindow::mouseMoveEvent(event);
}
