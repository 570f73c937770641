#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QAbstractButton;

// A button whose click swaps its own caption (Open and Close in turn): the
// second click of a double click lands on the new caption, which the user
// never meant to click. That click (its press, the double-click event and
// its release) is swallowed; a deliberate click after the double-click
// interval goes through.
class SwappingCaptionButton : public QObject {
    Q_OBJECT
public:
    explicit SwappingCaptionButton(QAbstractButton *button);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QAbstractButton> m_button;
    QString m_captionAtRelease;
    quint64 m_lastReleaseTimestamp = 0;
    bool m_released = false;
    bool m_swallowing = false;
};
