/*
 * Watches one button's mouse events. It swallows a press that comes within the double-click
 * interval after a release, when the caption has changed since that release, and it then also
 * swallows that press's release. The filter is the button's child, so it is deleted together with
 * the button.
 */
#include "shell/SwappingCaptionButton.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>

SwappingCaptionButton::SwappingCaptionButton(QAbstractButton *button)
    : QObject(button)
    , m_button(button)
{
    button->installEventFilter(this);
}

bool SwappingCaptionButton::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_button)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Before the first release there is no reference time, so the very first press is never
        // judged to be soon.
        const bool soon = m_released
            && mouse->timestamp() - m_lastReleaseTimestamp
                < quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval());
        // The caption was stored at the last counted release, before the click's handler ran, so a
        // click that swaps Open to Close makes this true for the next press.
        const bool swapped = m_button->text() != m_captionAtRelease;
        // m_swallowing carries the swallow from a press to a double-click event that arrives
        // before the release.
        if (m_swallowing || (swapped && (event->type() == QEvent::MouseButtonDblClick || soon))) {
            m_swallowing = true;
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        const bool swallowed = m_swallowing;
        m_swallowing = false;
        m_released = true;
        m_lastReleaseTimestamp = static_cast<QMouseEvent *>(event)->timestamp();
        // A swallowed release still renews the timestamp but keeps the stored caption, so a third
        // fast click is judged against the caption from before the swap and is swallowed too.
        if (swallowed)
            return true;
        // The click this release completes swaps the caption after it.
        m_captionAtRelease = m_button->text();
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
