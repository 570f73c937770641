#pragma once

#include <QCoroTask>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QPointer>

#include <array>
#include <functional>
#include <map>

class ChildWindowFrame;
class DriveLink;
class MainStatusBar;
class Messages;
class PortMap;
class RamChanges;
class QAction;
class QMenu;
class QMdiArea;
class QToolBar;
class SerialPort;
class StatusText;
class WorkspaceBackground;
struct AppState;

// MDIForm1: the frame of the program. It holds the serial port, the menus, the
// toolbar and the status bar, hosts every other window as a child window and
// lets only one drive window be open at a time.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    // Makes a drive window; the window sets its objectName, caption, size and
    // its place in the client area (move()) itself.
    using DriveWindowFactory = std::function<QWidget *(QWidget *parent)>;

    // The main window becomes the parent of the link's serial port.
    MainWindow(DriveLink &link, AppState &appState, StatusText &status, Messages &messages, const PortMap &ports,
               QWidget *parent = nullptr);
    ~MainWindow() override;

    // Drive windows: 1 current loop, 3 system configuration, 4 error trace,
    // 5 parameters. Until a window is registered a placeholder stands in.
    void setDriveWindowFactory(int window, DriveWindowFactory factory);

    // Loads the background picture; false (and a plain colour) when unreadable.
    bool loadBackground(const QString &file);

    // Opens maximised; restored, the window covers the screen from its top edge.
    void showAtStart();

    QMdiArea *clientArea() const { return m_clientArea; }
    // The status bar reminds of parameters written to RAM and not stored in EEPROM.
    void followRamChanges(RamChanges &changes);

    // Commands of the menus and the toolbar.
    void showComConfig();
    QCoro::Task<> openDriveWindowByRule(int window);
    void showDriveWindow(int window);
    // Shows the drive window under the one-window rule without its messages
    // and without asking for the port (a support bundle's parameters): false
    // while another drive window is open.
    bool showDriveWindowAlone(int window);
    void showProductInformation();
    void showContact();

    // True once Exit was asked for and children still have to close.
    bool exitPending() const { return m_exitPending; }

protected:
    void closeEvent(QCloseEvent *event) override;
    // No menu to hide the toolbar: a hidden toolbar could not be brought back.
    QMenu *createPopupMenu() override { return nullptr; }

private:
    // Asks every child that has not refused yet to close; true when none is left.
    bool closeChildren();
    void retryExit();
    void buildMenus();
    void buildToolbar();
    void setDriveButtonsEnabled(bool enabled);
    QWidget *makeDriveWindow(int window);
    // The drive window whose close has been decided and is still under way, if any.
    int closingDriveWindow() const;
    ChildWindowFrame *addChild(QWidget *content, bool pinned);

    DriveLink &m_link;
    SerialPort &m_port;
    AppState &m_appState;
    Messages &m_messages;
    StatusText &m_status;
    const PortMap &m_ports;

    QMdiArea *m_clientArea;
    WorkspaceBackground *m_background;
    MainStatusBar *m_statusBar;
    QToolBar *m_toolbar = nullptr;
    std::array<QAction *, 9> m_buttons {}; // toolbar buttons 1-8

    std::map<int, DriveWindowFactory> m_factories;
    std::map<int, QPointer<ChildWindowFrame>> m_driveWindows;
    // A drive window asked for while one was closing: opened once that has gone.
    std::function<void()> m_openAfterClose;
    QPointer<ChildWindowFrame> m_comConfig;
    QPointer<ChildWindowFrame> m_productInformation;
    QPointer<ChildWindowFrame> m_contact;

    // Exit is remembered until every child has closed: a child that defers
    // its close ends the program when it goes, one that refuses when it
    // announces that a close would now succeed.
    bool m_exitPending = false;
    QList<QPointer<QMdiSubWindow>> m_refusedExit;
    QList<QPointer<QMdiSubWindow>> m_readyAgain; // announced since they refused, possibly while refusing
};
