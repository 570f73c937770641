/*
 * Stands in for a drive window by showing a centred note, while keeping the shared AppState flags
 * as a real drive window does: the constructor raises them and closeEvent lowers them. The main
 * window's open-window checks therefore behave the same either way.
 */
#include "shell/PlaceholderDriveWindow.h"

#include "shell/AppState.h"
#include "shell/Twips.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace {
// Any window number other than these four gets an empty caption; the trailing blank of the
// parameters caption is part of the text.
QString captionOf(int window)
{
    switch (window) {
    case AppState::CurrentLoop: return QStringLiteral("Current Tuning");
    case AppState::SystemConfig: return QStringLiteral("SystemConfig");
    case AppState::ErrorTrace: return QStringLiteral("Error Trace");
    case AppState::Parameters: return QStringLiteral("Parameters Configuration ");
    default: return QString();
    }
}
} // namespace

PlaceholderDriveWindow::PlaceholderDriveWindow(int window, AppState &appState, QWidget *parent)
    : QWidget(parent)
    , m_window(window)
    , m_appState(appState)
{
    // The object name is Form followed by the number, for example Form3 for window 3.
    setObjectName(QStringLiteral("Form%1").arg(window));
    setWindowTitle(captionOf(window));
    // Twips are divided by 15, so 6000 by 3000 twips is 400 by 200 pixels, and the window is
    // placed at 233,33 after integer division.
    resize(twipsSize(6000, 3000));
    move(twipsPoint(3500, 500));
    auto *layout = new QVBoxLayout(this);
    auto *note = new QLabel(tr("This window is not part of this build yet."), this);
    note->setAlignment(Qt::AlignCenter);
    layout->addWidget(note);

    // Only the current-loop and system configuration windows mark windowOpen, and only the system
    // configuration window also raises childOpen.
    if (window == AppState::CurrentLoop || window == AppState::SystemConfig)
        m_appState.windowOpen[window] = true;
    if (window == AppState::SystemConfig)
        m_appState.childOpen = true;
}

void PlaceholderDriveWindow::closeEvent(QCloseEvent *event)
{
    if (m_window == AppState::CurrentLoop || m_window == AppState::SystemConfig)
        m_appState.windowOpen[m_window] = false;
    // childOpen is lowered whichever drive window closes, including a window that never raised it.
    m_appState.childOpen = false;
    event->accept();
}
