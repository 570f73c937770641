#pragma once

#include <QKeySequence>
#include <QList>
#include <QMdiSubWindow>
#include <QPointer>

// The frame of a child window inside the main window: a fixed border with a
// close box only, sized to its content and placed where the content put
// itself (its pos() when the frame is made). The frame follows its content:
// content that hides itself hides the frame, content that closes or is
// deleted takes the frame with it.
class ChildWindowFrame final : public QMdiSubWindow {
    Q_OBJECT
public:
    enum class Placement { Movable, Pinned };

    explicit ChildWindowFrame(QWidget *content, Placement placement = Placement::Movable, QWidget *parent = nullptr);
    ~ChildWindowFrame() override;

    QWidget *content() const { return m_content; }

    // Adds the frame to the client area, sized to its content and at the
    // content's chosen place (the area would otherwise pick a place itself).
    void placeIn(QMdiArea *area);

    // Shows the frame with its content and makes it the active window.
    void showContent();

    // Closes the window of `content`: its frame inside the main window, or
    // the content itself when it stands alone. A window that deferred a close
    // carries it out with this.
    static void closeHost(QWidget *content);
    // A window that refused a close tells its frame that a close would now
    // succeed; a pending exit of the program is then carried out.
    static void announceReadyToClose(QWidget *content);

signals:
    void readyToClose();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    // The keys that close a child window as its close box does: the
    // platform's close key, Ctrl+W and Ctrl+F4.
    static QList<QKeySequence> closeKeys();
    void keepFocus();

    QPointer<QWidget> m_content;
    Placement m_placement;
    QPoint m_placedAt;
    QMetaObject::Connection m_contentGone;
};
