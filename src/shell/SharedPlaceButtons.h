#pragma once

#include <QObject>
#include <QPointer>

class QAbstractButton;

// Two buttons that take turns at one place (the pulser's Start and Stop). A
// double click on one lands its second click on the other, which has just
// taken its place: that click is swallowed, so a double click never does the
// opposite of what was asked. Showing one hides the other, and the focus
// goes with it, never to the next control in the tab chain.
class SharedPlaceButtons : public QObject {
    Q_OBJECT
public:
    SharedPlaceButtons(QAbstractButton *first, QAbstractButton *second, QObject *parent = nullptr);

    void show(QAbstractButton *button);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAbstractButton *other(QObject *button) const;

    QPointer<QAbstractButton> m_first;
    QPointer<QAbstractButton> m_second;
    QPointer<QAbstractButton> m_lastReleased;
    quint64 m_lastReleaseTimestamp = 0;
    QPointer<QAbstractButton> m_swallowing; // its press was swallowed: so is the release
};
