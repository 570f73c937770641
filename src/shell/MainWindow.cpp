#include "shell/MainWindow.h"

#include "link/DriveLink.h"
#include "link/Messages.h"
#include "link/SerialPort.h"
#include "link/StatusText.h"
#include "link/gui/ComConfigWindow.h"
#include "link/gui/LinkStatusMark.h"
#include "shell/ActivityGate.h"
#include "shell/AppState.h"
#include "shell/ChildWindowFrame.h"
#include "shell/ContactWindow.h"
#include "shell/DriveWindowRule.h"
#include "shell/MainStatusBar.h"
#include "shell/PlaceholderDriveWindow.h"
#include "shell/ProductInfoWindow.h"
#include "shell/ShellTexts.h"
#include "shell/ToolbarPictures.h"
#include "shell/WorkspaceBackground.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QToolBar>

#include <utility>

namespace {
constexpr int firstDriveButton = 2;
constexpr int lastDriveButton = 5;
} // namespace

MainWindow::MainWindow(DriveLink &link, AppState &appState, StatusText &status, Messages &messages,
                       const PortMap &ports, QWidget *parent)
    : QMainWindow(parent)
    , m_link(link)
    , m_port(link.port())
    , m_appState(appState)
    , m_messages(messages)
    , m_status(status)
    , m_ports(ports)
    , m_clientArea(new QMdiArea(this))
    , m_background(new WorkspaceBackground(m_clientArea))
    , m_statusBar(new MainStatusBar(status, this))
{
    setObjectName(QStringLiteral("MDIForm1"));
    setWindowTitle(ShellTexts::mainCaption);
    m_port.setParent(this);

    m_clientArea->setObjectName(QStringLiteral("clientArea"));
    m_clientArea->setAccessibleName(tr("Windows"));
    // A child taller than the workspace (the system configuration window on a
    // small screen) can be scrolled to instead of being cut off.
    m_clientArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_clientArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_clientArea);
    setStatusBar(m_statusBar);
    new LinkStatusMark(m_statusBar->panel(2), m_link.health());
    buildMenus();
    buildToolbar();

    m_appState = AppState {};
    setDriveButtonsEnabled(false);

    // Buttons 2-5 are enabled only while a probed drive sits behind the open
    // port; however the port closes (Close, a failed probe, a pulled adapter),
    // they follow.
    connect(&m_port, &SerialPort::openChanged, this, [this](bool open) {
        if (!open)
            setDriveButtonsEnabled(false);
    });

    // Beside the program in a build; in share/tunevo once installed.
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString installed = programDir + QStringLiteral("/../share/tunevo/en.bmp");
    const QString beside = programDir + QStringLiteral("/en.bmp");
    loadBackground(QFileInfo::exists(beside) || !QFileInfo::exists(installed) ? beside : installed);
}

void MainWindow::buildMenus()
{
    const auto addCommand = [this](QMenu *menu, const QString &name, const QString &text, auto slot) {
        auto *action = menu->addAction(text);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };

    QMenu *option = menuBar()->addMenu(ShellTexts::optionMenu);
    option->setObjectName(QStringLiteral("option"));
    addCommand(option, QStringLiteral("comConfiguration"), ShellTexts::comConfiguration, [this] { showComConfig(); });
    addCommand(option, QStringLiteral("displaypara"), ShellTexts::readWriteParameters,
               [this] { openDriveWindowByRule(AppState::Parameters); });
    addCommand(option, QStringLiteral("exitProgram"), ShellTexts::exitCommand, [this] { close(); });

    QMenu *tuning = menuBar()->addMenu(ShellTexts::tuningMenu);
    tuning->setObjectName(QStringLiteral("tuning"));
    addCommand(tuning, QStringLiteral("currentLoop"), ShellTexts::currentLoop,
               [this] { openDriveWindowByRule(AppState::CurrentLoop); });
    addCommand(tuning, QStringLiteral("systemConfig"), ShellTexts::systemConfig,
               [this] { openDriveWindowByRule(AppState::SystemConfig); });

    QAction *errorTrace = menuBar()->addAction(ShellTexts::errorTraceMenu);
    errorTrace->setObjectName(QStringLiteral("errorTrace"));
    connect(errorTrace, &QAction::triggered, this, [this] { openDriveWindowByRule(AppState::ErrorTrace); });

    QMenu *about = menuBar()->addMenu(ShellTexts::aboutMenu);
    about->setObjectName(QStringLiteral("about"));
    addCommand(about, QStringLiteral("productInfo"), ShellTexts::productInformation, [this] { showProductInformation(); });
    addCommand(about, QStringLiteral("contactUs"), ShellTexts::contactUs, [this] { showContact(); });
}

void MainWindow::buildToolbar()
{
    m_toolbar = addToolBar(QStringLiteral("Toolbar1"));
    m_toolbar->setObjectName(QStringLiteral("Toolbar1"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->toggleViewAction()->setEnabled(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setIconSize(QSize(32, 32));

    const std::array<QString, 9> captions {QString(),
                                           ShellTexts::comConfiguration,
                                           ShellTexts::readWriteParameters,
                                           ShellTexts::currentLoop,
                                           ShellTexts::systemConfig,
                                           ShellTexts::errorTrace,
                                           ShellTexts::contactUs,
                                           ShellTexts::productInformation,
                                           ShellTexts::exitCommand};
    const std::array<std::function<void()>, 9> commands {
        nullptr,
        [this] { showComConfig(); },
        // Button 2 shows the parameter window at once: no port test, no rule.
        [this] { showDriveWindow(AppState::Parameters); },
        [this] { openDriveWindowByRule(AppState::CurrentLoop); },
        [this] { openDriveWindowByRule(AppState::SystemConfig); },
        [this] { openDriveWindowByRule(AppState::ErrorTrace); },
        [this] { showContact(); },
        [this] { showProductInformation(); },
        [this] { close(); },
    };
    for (int button = 1; button <= 8; ++button) {
        auto *action = m_toolbar->addAction(ToolbarPictures::forButton(button), captions[button]);
        action->setObjectName(QStringLiteral("Button(%1)").arg(button));
        // The caption under the picture is shown as it stands, trailing blank included.
        action->setIconText(captions[button]);
        action->setToolTip(captions[button].trimmed());
        connect(action, &QAction::triggered, this, commands[button]);
        m_buttons[button] = action;
    }
}

void MainWindow::setDriveButtonsEnabled(bool enabled)
{
    for (int button = firstDriveButton; button <= lastDriveButton; ++button)
        m_buttons[button]->setEnabled(enabled);
}

void MainWindow::setDriveWindowFactory(int window, DriveWindowFactory factory)
{
    m_factories[window] = std::move(factory);
}

void MainWindow::followRamChanges(RamChanges &changes)
{
    m_statusBar->followRamChanges(changes);
}

bool MainWindow::loadBackground(const QString &file)
{
    return m_background->load(file);
}

void MainWindow::showAtStart()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    showMaximized();
}

ChildWindowFrame *MainWindow::addChild(QWidget *content, bool pinned)
{
    auto *frame = new ChildWindowFrame(content, pinned ? ChildWindowFrame::Placement::Pinned
                                                       : ChildWindowFrame::Placement::Movable);
    frame->placeIn(m_clientArea);
    // Queued: while destroyed() is emitted the frame is only half torn down,
    // and the pointers kept to it must not be looked through yet.
    connect(
        frame, &QObject::destroyed, this,
        [this] {
            retryExit();
            if (m_openAfterClose && !m_exitPending && closingDriveWindow() == 0)
                std::exchange(m_openAfterClose, nullptr)();
        },
        Qt::QueuedConnection);
    connect(frame, &ChildWindowFrame::readyToClose, this, [this, frame] {
        m_readyAgain << QPointer<QMdiSubWindow>(frame);
        retryExit();
    });
    return frame;
}

void MainWindow::showComConfig()
{
    if (!m_comConfig) {
        auto *window = new ComConfigWindow(m_link, m_messages, m_ports, this);
        connect(window, &ComConfigWindow::driveFound, this, [this] {
            m_buttons[1]->setEnabled(true);
            setDriveButtonsEnabled(true);
        });
        // After the documented message, the status panel says why.
        connect(window, &ComConfigWindow::portProblem, this, [this](const QString &reason) { m_status.setText(reason); });
        m_comConfig = addChild(window, false);
    }
    m_comConfig->showContent();
}

int MainWindow::closingDriveWindow() const
{
    for (const auto &[number, frame] : m_driveWindows) {
        if (!frame || !frame->content())
            continue;
        const auto *gate = frame->content()->findChild<ActivityGate *>(QString(), Qt::FindDirectChildrenOnly);
        if (gate && gate->phase() == ActivityGate::Phase::Closing)
            return number;
    }
    return 0;
}

QCoro::Task<> MainWindow::openDriveWindowByRule(int window)
{
    // A drive window still on its way out (its last exchange runs): the one
    // asked for opens once it has gone, instead of raising the closing one.
    if (closingDriveWindow() != 0 && m_port.isOpen()) {
        m_openAfterClose = [this, window] { openDriveWindowByRule(window); };
        co_return;
    }
    switch (applyDriveWindowRule(m_appState, m_port.isOpen(), window)) {
    case DriveWindowDecision::Show:
        showDriveWindow(window);
        if (const auto frame = m_driveWindows[window]; frame && frame->content())
            frame->content()->setProperty(leavesDriveWindowMarkProperty, false);
        break;
    case DriveWindowDecision::PortNotOpen:
        co_await m_messages.show(ShellTexts::configureComFirst, ShellTexts::configureComFirstTitle);
        break;
    case DriveWindowDecision::OtherWindowOpen:
        co_await m_messages.show(ShellTexts::closeOtherWindowFirst, ShellTexts::closeOtherWindowFirstTitle);
        break;
    case DriveWindowDecision::AlreadyOpen:
        break;
    }
}

QWidget *MainWindow::makeDriveWindow(int window)
{
    const auto factory = m_factories.find(window);
    if (factory != m_factories.end() && factory->second)
        return factory->second(this);
    return new PlaceholderDriveWindow(window, m_appState, this);
}

void MainWindow::showDriveWindow(int window)
{
    if (closingDriveWindow() == window) {
        m_openAfterClose = [this, window] { showDriveWindow(window); };
        return;
    }
    QPointer<ChildWindowFrame> &frame = m_driveWindows[window];
    if (!frame) {
        frame = addChild(makeDriveWindow(window), false);
        // Shown without the rule until the rule shows it (openDriveWindowByRule).
        frame->content()->setProperty(leavesDriveWindowMarkProperty, true);
    }
    frame->showContent();
}

bool MainWindow::showDriveWindowAlone(int window)
{
    for (const auto &[number, frame] : m_driveWindows) {
        if (number != window && frame)
            return false;
    }
    const auto existing = m_driveWindows.find(window);
    if (existing != m_driveWindows.end() && existing->second) {
        showDriveWindow(window);
        return true;
    }
    // A window that would have to wait for a closing one is not shown now.
    if (m_appState.childOpen || closingDriveWindow() != 0)
        return false;
    m_appState.childOpen = true;
    showDriveWindow(window);
    if (const auto frame = m_driveWindows[window]; frame && frame->content())
        frame->content()->setProperty(leavesDriveWindowMarkProperty, false);
    return true;
}

void MainWindow::showProductInformation()
{
    if (!m_productInformation)
        m_productInformation = addChild(new ProductInfoWindow(this), true);
    m_productInformation->showContent();
}

void MainWindow::showContact()
{
    if (!m_contact)
        m_contact = addChild(new ContactWindow(this), true);
    m_contact->showContent();
}

MainWindow::~MainWindow()
{
    // Frames still on their way out must not call back into a main window
    // that is being taken apart.
    m_exitPending = false;
    // Frames closing already are no longer listed by the area, but still children.
    const auto frames = findChildren<ChildWindowFrame *>();
    for (ChildWindowFrame *frame : frames)
        disconnect(frame, nullptr, this, nullptr);
}

bool MainWindow::closeChildren()
{
    // A child that announced it can close now is asked again.
    for (const QPointer<QMdiSubWindow> &ready : std::as_const(m_readyAgain))
        m_refusedExit.removeAll(ready);
    m_readyAgain.clear();

    QList<QPointer<QMdiSubWindow>> children;
    for (QMdiSubWindow *child : m_clientArea->subWindowList())
        children << child;
    bool allClosed = true;
    for (const QPointer<QMdiSubWindow> &child : children) {
        if (!child || m_refusedExit.contains(child))
            continue;
        if (!child->close()) {
            allClosed = false;
            // One that announced readiness while refusing is retried, not forgotten.
            if (child && !m_readyAgain.contains(child))
                m_refusedExit << child;
        }
    }
    m_refusedExit.removeAll(QPointer<QMdiSubWindow>());
    return allClosed && m_refusedExit.isEmpty();
}

void MainWindow::retryExit()
{
    // Deferred: the child that went or announced itself is still on its way
    // out of its own close handling.
    if (m_exitPending)
        QMetaObject::invokeMethod(this, [this] { if (m_exitPending) close(); }, Qt::QueuedConnection);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Every child runs its own close handling first. One that defers or
    // refuses keeps the program running for now; the exit is remembered and
    // carried out when the last child has gone. A second Exit meanwhile asks
    // nobody again.
    m_exitPending = true;
    if (!closeChildren()) {
        event->ignore();
        return;
    }
    m_exitPending = false;
    m_port.close();
    event->accept();
}
