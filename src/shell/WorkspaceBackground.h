#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointer>

class QMdiArea;
class QWidget;

// The background picture of the main window's client area: loaded once at its
// own size and stretched to the client area whenever that is resized. A
// missing or unreadable picture leaves a plain colour; a client area without
// a positive size (the window minimised) leaves the background as it is.
class WorkspaceBackground final : public QObject {
    Q_OBJECT
public:
    explicit WorkspaceBackground(QMdiArea *area);

    static QColor plainColour();

    // Returns false, and shows the plain colour, when the file cannot be read.
    bool load(const QString &file);
    bool hasPicture() const { return !m_picture.isNull(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitToClientArea();

    QMdiArea *m_area;
    // Kept apart: while the area is being destroyed it cannot be asked for it.
    QPointer<QWidget> m_clientArea;
    QImage m_picture;
};
