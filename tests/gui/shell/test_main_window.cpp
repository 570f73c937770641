/*
 * Drives the main window through a ShellFixture, which supplies the window, the shared AppState,
 * the port, the recorded message boxes, and helpers that find commands, toolbar buttons and child
 * frames. The tests check the starting menus, toolbar and status bar, and the rule deciding which
 * drive windows may be open together. They also cover the status panel, the order of shutdown on
 * exit, the client-area background, and the information and fixed-size child windows.
 * StubbornWindow replaces a drive window through setDriveWindowFactory, so the tests can control
 * when the shell's close requests succeed.
 */
#include "ShellFixture.h"
#include "shell/ChildWindowFrame.h"

#include "shell/MainStatusBar.h"
#include "shell/WorkspaceBackground.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

namespace {
// A drive window that refuses to close while `refuse` is set.
class StubbornWindow final : public QWidget {
public:
    // Named Form3 so that visibleWindows and frameOf report it under the same name as the window
    // it replaces.
    StubbornWindow(AppState &state, QWidget *parent)
        : QWidget(parent)
        , m_state(state)
    {
        setObjectName(QStringLiteral("Form3"));
        resize(200, 100);
    }
    // While this is set, every close event is ignored; tests clear it to let the next close go
    // through.
    bool refuse = true;
    bool announceWhileRefusing = false; // refuses once and says at once that the next close will do
    // Counts every close event received, refused ones included, so a test can prove that a second
    // Exit asked nothing new.
    int closeRequests = 0;

protected:
    // In announcing mode the flag is cleared and readiness is announced before the event is
    // ignored, so this close still fails but a repeated request succeeds. Only an accepted close
    // clears childOpen, which frees the shell's drive-window slot.
    void closeEvent(QCloseEvent *event) override
    {
        ++closeRequests;
        if (refuse) {
            if (announceWhileRefusing) {
                refuse = false;
                ChildWindowFrame::announceReadyToClose(this);
            }
            event->ignore();
            return;
        }
        m_state.childOpen = false;
        event->accept();
    }

private:
    AppState &m_state;
};

// Joins the action texts with '|' so a whole menu or toolbar compares as one string; a separator
// would appear as an empty item between two bars.
QString texts(const QList<QAction *> &actions)
{
    QStringList list;
    for (QAction *action : actions)
        list << action->text();
    return list.join(u'|');
}
} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void startsWithItsCaptionMenusToolbarAndStatusBar();
    void driveWindowRule_data();
    void driveWindowRule();
    void statusPanelFollowsTheLinkStatus();
    void exitClosesEveryChildThenThePort();
    void aChildThatRefusesKeepsTheProgramRunning();
    void aChildThatDefersItsCloseEndsTheProgramWhenItGoes();
    void aChildThatAnnouncesWhileRefusingIsAskedAgain();
    void backgroundFillsTheClientAreaAndSurvivesZeroSize();
    void backgroundIsPlainWhenThePictureCannotBeRead_data();
    void backgroundIsPlainWhenThePictureCannotBeRead();
    void informationWindowsShowTheMakersParticulars();
    void childWindowsKeepTheirSizeAndTheToolbarStays();
};

void MainWindowTest::startsWithItsCaptionMenusToolbarAndStatusBar()
{
    ShellFixture shell;
    QCOMPARE(shell.window.objectName(), QStringLiteral("MDIForm1"));
    QCOMPARE(shell.window.windowTitle(), QStringLiteral("Digital Stepper - Tunevo"));

    const QList<QAction *> bar = shell.window.menuBar()->actions();
    QCOMPARE(texts(bar), QStringLiteral("Option|Tuning|ErrorTrace|About"));
    QCOMPARE(texts(bar[0]->menu()->actions()), QStringLiteral("Com Configuration|Read/write driver parameter |Exit"));
    QCOMPARE(texts(bar[1]->menu()->actions()), QStringLiteral("CurrentLoop|SystemConfig"));
    // ErrorTrace sits on the menu bar as a plain action with no submenu.
    QVERIFY(!bar[2]->menu());
    QCOMPARE(texts(bar[3]->menu()->actions()), QStringLiteral("Product Information|Contact us"));

    auto *toolbar = shell.window.findChild<QToolBar *>(QStringLiteral("Toolbar1"));
    QVERIFY(toolbar);
    QCOMPARE(toolbar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    QCOMPARE(texts(toolbar->actions()),
             QStringLiteral("Com Configuration|Read/write driver parameter |CurrentLoop|SystemConfig|Error Trace|"
                            "Contact us|Product Information|Exit"));
    // Indexed by toolbar button number minus one. Only button 1 and buttons 6 to 8 start enabled;
    // the four drive-window buttons wait for an open port.
    const bool enabledAtStart[] = {true, false, false, false, false, true, true, true};
    for (int n = 1; n <= 8; ++n) {
        QAction *button = shell.button(n);
        QVERIFY2(!button->icon().isNull(), qPrintable(button->text()));
        QCOMPARE(button->isEnabled(), enabledAtStart[n - 1]);
        // Each toolbar action must be drawn by a QToolButton that shows the action's own text.
        auto *tool = qobject_cast<QToolButton *>(toolbar->widgetForAction(button));
        QVERIFY(tool);
        QCOMPARE(tool->text(), button->text());
    }

    auto *status = shell.window.findChild<MainStatusBar *>(QStringLiteral("StatusBar1"));
    QVERIFY(status);
    // Panel 2 starts empty and later carries the link status; panels 7 and 9 hold the live date
    // and a time that must parse as HH:mm:ss.
    QCOMPARE(status->panel(1)->text(), QStringLiteral("Status:"));
    QCOMPARE(status->panel(2)->text(), QString());
    QCOMPARE(status->panel(5)->text(), QStringLiteral("Varnell Motion Control Co., Ltd."));
    QCOMPARE(status->panel(6)->text(), QStringLiteral("Date:"));
    QVERIFY(!status->panel(7)->text().isEmpty());
    QCOMPARE(status->panel(8)->text(), QStringLiteral("Time:"));
    QVERIFY(QTime::fromString(status->panel(9)->text(), QStringLiteral("HH:mm:ss")).isValid());

    QVERIFY(!shell.appState.childOpen);
    QVERIFY(!shell.port->isOpen());
    // The port is a child of the window, so it is destroyed with it.
    QCOMPARE(shell.port->parent(), &shell.window);
}

// Each step is a command's objectName, or "close:FormN" to close that window.
void MainWindowTest::driveWindowRule_data()
{
    QTest::addColumn<bool>("portOpen");
    QTest::addColumn<QStringList>("steps");
    // Each expected message is stored as text and title joined by '|', matching how the recorded
    // messages are flattened below.
    QTest::addColumn<QStringList>("messages"); // "text|title"
    QTest::addColumn<QStringList>("windows");

    const QString configureFirst = QStringLiteral("Please configure COM first!|Com Error\uFF01");
    const QString shutOther = QStringLiteral("Please shut down the other window first!|Prompt!");

    // With no port, each of the four drive commands only shows the configure-first message and
    // opens nothing.
    QTest::newRow("no port: each drive window asks for the port first")
        << false << QStringList {"currentLoop", "systemConfig", "errorTrace", "displaypara"}
        << QStringList {configureFirst, configureFirst, configureFirst, configureFirst} << QStringList {};
    // A second SystemConfig while Form3 is open is silent, while a different drive window is
    // refused with the shut-down prompt.
    QTest::newRow("SystemConfig twice does nothing the second time, CurrentLoop is refused")
        << true << QStringList {"systemConfig", "systemConfig", "currentLoop"} << QStringList {shutOther}
        << QStringList {"Form3"};
    QTest::newRow("toolbar CurrentLoop twice")
        << true << QStringList {"Button(3)", "Button(3)"} << QStringList {} << QStringList {"Form1"};
    // ErrorTrace differs from SystemConfig: even its own command is refused once its window is
    // open.
    QTest::newRow("ErrorTrace twice is refused even for its own window")
        << true << QStringList {"errorTrace", "Button(5)"} << QStringList {shutOther} << QStringList {"Form4"};
    QTest::newRow("parameters from the menu twice is refused too")
        << true << QStringList {"displaypara", "displaypara"} << QStringList {shutOther} << QStringList {"Form5"};
    QTest::newRow("toolbar 2 opens the parameters beside another drive window")
        << true << QStringList {"currentLoop", "Button(2)"} << QStringList {} << QStringList {"Form1", "Form5"};
    // The parameters window opened from toolbar button 2 does not occupy the drive-window slot, so
    // SystemConfig still opens after it; opened from the menu, it is refused a second time.
    QTest::newRow("toolbar 2 does not take the drive-window slot")
        << true << QStringList {"Button(2)", "Button(4)"} << QStringList {} << QStringList {"Form5", "Form3"};
    QTest::newRow("a closed drive window frees the slot")
        << true << QStringList {"currentLoop", "close:Form1", "Button(4)"} << QStringList {} << QStringList {"Form3"};
    QTest::newRow("Com Config and the information windows open without a port")
        << false << QStringList {"comConfiguration", "productInfo", "Button(6)"} << QStringList {}
        << QStringList {"Form2", "Dialog", "Info"};
    QTest::newRow("Com Config and the information windows open beside a drive window")
        << true << QStringList {"errorTrace", "Button(1)", "Button(7)", "contactUs"} << QStringList {}
        << QStringList {"Form4", "Form2", "Dialog", "Info"};
}

void MainWindowTest::driveWindowRule()
{
    QFETCH(bool, portOpen);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, windows);

    ShellFixture shell;
    if (portOpen) {
        shell.connectDrive();
        QVERIFY(shell.port->isOpen());
        // Connecting goes through Com Config, which hides itself afterwards, so each row starts
        // with no windows showing.
        QCOMPARE(shell.visibleWindows(), QStringList {}); // Com Config hid itself
    }
    for (const QString &step : steps) {
        // "close:" is six characters long, so mid(6) leaves the object name of the window to
        // close.
        if (step.startsWith(QStringLiteral("close:"))) {
            QWidget *frame = shell.frameOf(step.mid(6));
            QVERIFY(frame);
            QVERIFY(frame->close());
            continue;
        }
        QAction *command = shell.command(step);
        // Every named command must exist and be enabled when its step runs; the failure message
        // names the step.
        QVERIFY2(command && command->isEnabled(), qPrintable(step));
        command->trigger();
    }

    QStringList shown;
    for (const auto &message : shell.messages.shown)
        shown << message.text + u'|' + message.title;
    QCOMPARE(shown, messages);
    // Sorting the expected list lets each row name its windows in the order they open.
    windows.sort();
    QCOMPARE(shell.visibleWindows(), windows);
}

void MainWindowTest::statusPanelFollowsTheLinkStatus()
{
    ShellFixture shell;
    auto *status = shell.window.findChild<MainStatusBar *>(QStringLiteral("StatusBar1"));
    shell.status.setText(QStringLiteral("In Communications Equipment\u2026\u2026"));
    QCOMPARE(status->panel(2)->text(), QStringLiteral("In Communications Equipment\u2026\u2026"));

    // The workspace keeps its size whatever the status says: a resize would
    // scale its background again in the middle of an exchange's waits.
    shell.window.showAtStart(); // maximised, as the program starts
    // Sets the status text, then delivers layout requests for three rounds, so requests posted
    // while an earlier round is handled are delivered too.
    const auto workspaceAfter = [&](const QString &text) {
        shell.status.setText(text);
        for (int round = 0; round < 3; ++round)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return shell.window.clientArea()->size();
    };
    // The size after "Ready" is the baseline; each longer status text, and the return to Ready,
    // must leave the workspace at exactly that size.
    const QSize plain = workspaceAfter(QStringLiteral("Ready"));
    QCOMPARE(workspaceAfter(QStringLiteral("In Communications Equipment\u2026\u2026")), plain);
    QCOMPARE(workspaceAfter(QStringLiteral("Communication Over\uFF01")), plain);
    QCOMPARE(workspaceAfter(QStringLiteral("Ready")), plain);
}

void MainWindowTest::exitClosesEveryChildThenThePort()
{
    ShellFixture shell;
    shell.connectDrive();
    shell.command(QStringLiteral("currentLoop"))->trigger();
    // Button 7 opens an information window beside the current-loop window, so Exit must close more
    // than one child.
    shell.button(7)->trigger();
    QVERIFY(shell.appState.childOpen && shell.appState.windowOpen[1]);

    // Button 8 is Exit: the window hides, each child runs its close handling, and only then does
    // the port close.
    shell.button(8)->trigger();
    QVERIFY(!shell.window.isVisible());
    // The current-loop window ran its own close handling.
    QVERIFY(!shell.appState.childOpen);
    QVERIFY(!shell.appState.windowOpen[1]);
    QVERIFY(!shell.port->isOpen());
    QCOMPARE(shell.visibleWindows(), QStringList {});
}

void MainWindowTest::aChildThatRefusesKeepsTheProgramRunning()
{
    ShellFixture shell;
    QPointer<StubbornWindow> stubborn;
    // The factory puts a StubbornWindow in place of the SystemConfig window; the QPointer turns
    // null when the window is deleted, which QTRY_VERIFY waits for.
    shell.window.setDriveWindowFactory(AppState::SystemConfig, [&](QWidget *parent) {
        stubborn = new StubbornWindow(shell.appState, parent);
        return stubborn.data();
    });
    shell.connectDrive();
    shell.command(QStringLiteral("systemConfig"))->trigger();
    QVERIFY(stubborn);

    // The refused close leaves the main window visible and the port open, and the child has been
    // asked exactly once.
    shell.command(QStringLiteral("exitProgram"))->trigger();
    QVERIFY(shell.window.isVisible());
    QVERIFY(shell.port->isOpen());
    QCOMPARE(shell.visibleWindows(), QStringList {"Form3"});
    QCOMPARE(stubborn->closeRequests, 1);

    // A second Exit while the child still refuses asks it nothing new.
    shell.button(8)->trigger();
    // Pending events are flushed before counting, so a second close request queued by this Exit
    // would already have arrived.
    ShellFixture::settle();
    QCOMPARE(stubborn->closeRequests, 1);
    QVERIFY(shell.window.isVisible());

    // The exit was remembered: once the child can close, the program ends.
    stubborn->refuse = false;
    // The announcement makes the shell retry the exit it remembered; the child's deletion and the
    // hiding of the window arrive through the event loop, hence the waits.
    ChildWindowFrame::announceReadyToClose(stubborn);
    QTRY_VERIFY(!stubborn);
    QTRY_VERIFY(!shell.window.isVisible());
    QVERIFY(!shell.port->isOpen());
    QVERIFY(!shell.appState.childOpen);
}

void MainWindowTest::aChildThatAnnouncesWhileRefusingIsAskedAgain()
{
    ShellFixture shell;
    QPointer<StubbornWindow> once;
    shell.window.setDriveWindowFactory(AppState::ErrorTrace, [&](QWidget *parent) {
        once = new StubbornWindow(shell.appState, parent);
        // This child refuses the first close but announces readiness at once; the shell must ask
        // it again instead of dropping the exit.
        once->announceWhileRefusing = true;
        return once.data();
    });
    shell.connectDrive();
    shell.command(QStringLiteral("errorTrace"))->trigger();
    shell.button(8)->trigger();
    QTRY_VERIFY(!once);
    QTRY_VERIFY(!shell.window.isVisible());
}

void MainWindowTest::aChildThatDefersItsCloseEndsTheProgramWhenItGoes()
{
    ShellFixture shell;
    QPointer<StubbornWindow> deferring;
    shell.window.setDriveWindowFactory(AppState::SystemConfig, [&](QWidget *parent) {
        deferring = new StubbornWindow(shell.appState, parent);
        return deferring.data();
    });
    shell.connectDrive();
    shell.command(QStringLiteral("systemConfig"))->trigger();
    // Closing the main window directly is also held up while the drive window refuses.
    shell.window.close();
    QVERIFY(shell.window.isVisible());

    // The child ends its work and closes itself, as a deferred close does.
    deferring->refuse = false;
    // The child closes its own frame, as a deferred close does; the main window's pending close
    // then completes.
    ChildWindowFrame::closeHost(deferring);
    QTRY_VERIFY(!deferring);
    QTRY_VERIFY(!shell.window.isVisible());
    QVERIFY(!shell.port->isOpen());
}

void MainWindowTest::backgroundFillsTheClientAreaAndSurvivesZeroSize()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("en.bmp"));
    // A solid, known colour, so reading pixel (5, 5) from the texture shows the loaded picture is
    // what fills the area.
    QImage picture(64, 32, QImage::Format_RGB32);
    picture.fill(QColor(10, 120, 200));
    QVERIFY(picture.save(file, "BMP"));

    ShellFixture shell;
    QVERIFY(shell.window.loadBackground(file));
    QWidget *clientArea = shell.window.clientArea()->viewport();
    const auto backgroundSize = [&] { return shell.window.clientArea()->background().texture().size(); };
    // The texture is scaled to the viewport's size, not kept at the picture's 64 by 32.
    QCOMPARE(backgroundSize(), clientArea->size());
    QCOMPARE(shell.window.clientArea()->background().texture().toImage().pixelColor(5, 5), QColor(10, 120, 200));

    clientArea->resize(300, 200);
    QCOMPARE(backgroundSize(), QSize(300, 200));
    // A zero width or height keeps the last texture rather than scaling to an empty image; any
    // nonzero size rescales again, here to 120 by 80.
    clientArea->resize(300, 0);
    QCOMPARE(backgroundSize(), QSize(300, 200));
    clientArea->resize(0, 0);
    QCOMPARE(backgroundSize(), QSize(300, 200));
    clientArea->resize(120, 80);
    QCOMPARE(backgroundSize(), QSize(120, 80));
}

void MainWindowTest::backgroundIsPlainWhenThePictureCannotBeRead_data()
{
    // An empty value means no file is written, so the load meets a missing file.
    QTest::addColumn<QByteArray>("contents"); // empty: no file at all
    QTest::newRow("missing") << QByteArray();
    // Starts with the bitmap signature but holds no valid image, so reading it must fail.
    QTest::newRow("not a picture") << QByteArray("BM this is not a bitmap");
}

void MainWindowTest::backgroundIsPlainWhenThePictureCannotBeRead()
{
    QFETCH(QByteArray, contents);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("en.bmp"));
    if (!contents.isEmpty()) {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(contents);
    }

    ShellFixture shell;
    // On failure the brush falls back to a solid plain colour, and a later resize keeps it solid
    // instead of building a texture.
    QVERIFY(!shell.window.loadBackground(file));
    const QBrush background = shell.window.clientArea()->background();
    QCOMPARE(background.style(), Qt::SolidPattern);
    QCOMPARE(background.color(), WorkspaceBackground::plainColour());
    shell.window.clientArea()->viewport()->resize(200, 100);
    QCOMPARE(shell.window.clientArea()->background().style(), Qt::SolidPattern);
}

void MainWindowTest::informationWindowsShowTheMakersParticulars()
{
    ShellFixture shell;
    shell.command(QStringLiteral("productInfo"))->trigger();
    shell.command(QStringLiteral("contactUs"))->trigger();

    QWidget *dialog = shell.window.findChild<QWidget *>(QStringLiteral("Dialog"));
    QWidget *info = shell.window.findChild<QWidget *>(QStringLiteral("Info"));
    QVERIFY(dialog && info);
    QCOMPARE(shell.frameOf(QStringLiteral("Dialog"))->windowTitle(), QStringLiteral("Product Information"));
    QCOMPARE(shell.frameOf(QStringLiteral("Info"))->windowTitle(), QStringLiteral("Contact Us"));

    QStringList dialogTexts;
    for (QLabel *label : dialog->findChildren<QLabel *>())
        dialogTexts << label->text();
    QVERIFY(dialogTexts.contains(QStringLiteral("Varnell Digital Stepper")));
    QVERIFY(dialogTexts.contains(QStringLiteral("Model :TK730")));
    QVERIFY(dialogTexts.contains(QStringLiteral("Date : 2010.10.07")));
    QStringList infoTexts;
    for (QLabel *label : info->findChildren<QLabel *>())
        infoTexts << label->text();
    QCOMPARE(infoTexts.first(), QStringLiteral("Varnell Motion Control Co., Ltd."));
    QVERIFY(infoTexts.contains(QStringLiteral("Addr:")));
    // No text is cut off by the window's edge.
    for (QWidget *window : {dialog, info}) {
        for (QLabel *label : window->findChildren<QLabel *>()) {
            // Each label must lie inside its window and be at least as wide as its size hint, so
            // no text is clipped.
            QVERIFY2(window->rect().contains(label->geometry()), qPrintable(label->text()));
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
        }
    }

    // Placed at left 4000, top 1480 twips, and they cannot be dragged away.
    QWidget *frame = shell.frameOf(QStringLiteral("Dialog"));
    // At 15 twips per pixel, 4000 and 1480 twips give 266.67 and 98.67, truncated to 266 and 98.
    QCOMPARE(frame->pos(), QPoint(266, 98));
    // The move is undone, so the frame stays at its set position.
    frame->move(10, 10);
    QCOMPARE(frame->pos(), QPoint(266, 98));

    // Showing one again brings back the same window rather than a second one.
    shell.button(7)->trigger();
    // Still one Dialog and one Info: the toolbar button showed the existing window again.
    QCOMPARE(shell.visibleWindows(), (QStringList {"Dialog", "Info"}));
}

void MainWindowTest::childWindowsKeepTheirSizeAndTheToolbarStays()
{
    ShellFixture shell;
    shell.connectDrive();
    shell.button(1)->trigger();
    shell.button(2)->trigger();
    for (const QString &name : {QStringLiteral("Form2"), QStringLiteral("Form5")}) {
        // Children live in QMdiSubWindow frames; the cast fails for any other frame type.
        auto *frame = qobject_cast<QMdiSubWindow *>(shell.frameOf(name));
        QVERIFY2(frame, qPrintable(name));
        const QSize before = frame->size();
        frame->resize(before + QSize(60, 40));
        // The resize is refused, so each frame keeps its fixed size.
        QCOMPARE(frame->size(), before);
        QVERIFY(!(frame->windowFlags() & (Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint)));
        if (QMenu *menu = frame->systemMenu()) {
            for (QAction *action : menu->actions()) {
                // The '&' mnemonic markers are removed so the entries compare by their plain text;
                // Size, Maximize and Minimize may exist but must be hidden.
                const QString text = action->text().remove(u'&');
                QVERIFY2(!(action->isVisible() && (text == QStringLiteral("Size") || text == QStringLiteral("Maximize")
                                                   || text == QStringLiteral("Minimize"))),
                         qPrintable(name + QStringLiteral(": ") + text));
            }
        }
    }

    // The toolbar offers no menu that would hide it.
    auto *toolbar = shell.window.findChild<QToolBar *>(QStringLiteral("Toolbar1"));
    // Synthetic right-clicks on the toolbar and on the menu bar must open no popup, and the
    // toolbar must stay visible.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(5, 5), toolbar->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(toolbar, &rightClick);
    QContextMenuEvent onMenuBar(QContextMenuEvent::Mouse, QPoint(5, 5), shell.window.menuBar()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(shell.window.menuBar(), &onMenuBar);
    QVERIFY(!QApplication::activePopupWidget());
    QVERIFY(toolbar->isVisible());
}

QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
