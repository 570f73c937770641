#pragma once

#include <QWidget>

struct AppState;

// Stands in for a drive window that this build does not have yet. It keeps
// AppState as the real window does: the current-loop and system configuration
// windows set windowOpen(n) when they load, and every drive window clears
// childOpen (and its windowOpen) when it closes.
class PlaceholderDriveWindow final : public QWidget {
    Q_OBJECT
public:
    PlaceholderDriveWindow(int window, AppState &appState, QWidget *parent = nullptr);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    int m_window;
    AppState &m_appState;
};
