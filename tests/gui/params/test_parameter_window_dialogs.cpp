/*
 * Runs the parameter window with the real QtFileDialogs to check which name filters the open and
 * save dialogs show. It also checks that a table driver name Qt does not know is reported only
 * once, however often a window is opened. Each test builds the same chain by hand: virtual clock,
 * fake serial port, simulated drive, DriveLink, app state and message recorder. All of it runs on
 * virtual time except the short real wait in the second test.
 */
#include "FakeSerialPort.h"
#include "RecordingMessages.h"
#include "SimulatedDriveResponder.h"
#include "VirtualClock.h"
#include "link/DriveLink.h"
#include "link/StatusText.h"
#include "params/gui/ParameterWindow.h"
#include "shell/AppState.h"
#include "shell/QtFileDialogs.h"

#include <QAction>
#include <QFileDialog>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

// What the user sees of the parameter window's real dialogs, and of a grid
// whose table cannot be made.
class ParameterWindowDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void fileDialogsShowTheFiltersAsWritten()
    {
        VirtualClock clock;
        FakeSerialPort port {clock};
        RecordingMessages messages;
        StatusText status;
        DriveLink link {port, clock, messages, status};
        AppState appState;
        QtFileDialogs dialogs;
        SimulatedDriveResponder drive {port, clock};
        port.open(LineSettings {});
        link.state().baudKilo = 38;
        ParameterWindow window(link, appState, messages, dialogs);
        window.show();

        // Toolbar button 1 opens a QFileDialog as a child of the window, so findChild can reach
        // it.
        window.toolbarButton(1)->trigger();
        auto *open = window.findChild<QFileDialog *>();
        QVERIFY(open);
        QCOMPARE(open->nameFilters(), QStringList({QStringLiteral("*.ktp"), QStringLiteral("All Files (*.*)")}));
        open->reject();
        // Flushing posted events and deferred deletes destroys the rejected open dialog; otherwise
        // the findChild below could return it instead of the save dialog.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // Saving needs values: read them from the drive first.
        window.findChild<QPushButton *>(QStringLiteral("readdata"))->click();
        // Steps virtual time 1 ms at a time, at most 10 s, until the read is over.
        for (int ms = 0; ms < 10000 && window.isBusy(); ++ms)
            clock.advance(1);
        QVERIFY(window.dataLoaded());
        window.toolbarButton(2)->trigger();
        auto *save = window.findChild<QFileDialog *>();
        QVERIFY(save);
        // The save dialog offers only *.ktp, without the All Files entry the open dialog has.
        QCOMPARE(save->nameFilters(), QStringList({QStringLiteral("*.ktp")}));
        QCOMPARE(save->acceptMode(), QFileDialog::AcceptSave);
        save->reject();
        QCoreApplication::sendPostedEvents();
    }

    void missingTableDriverIsNamedOnce()
    {
        VirtualClock clock;
        FakeSerialPort port {clock};
        RecordingMessages messages;
        StatusText status;
        DriveLink link {port, clock, messages, status};
        AppState appState;
        QtFileDialogs dialogs;
        // Two windows in turn share one message recorder, so a single message in total means the
        // second opening stays silent.
        for (int opening = 0; opening < 2; ++opening) {
            ParameterWindow window(link, appState, messages, dialogs, nullptr, QStringLiteral("QNOSUCHSQL"));
            window.show();
            QCoreApplication::sendPostedEvents();
            // A real wait lets the event loop run whatever the window does after it is shown.
            QTest::qWait(20);
        }
        QCOMPARE(messages.shown.size(), 1);
        QVERIFY(messages.shown[0].text.contains(QStringLiteral("QNOSUCHSQL")));
        // The message names both the missing driver and the package that provides it.
        QVERIFY(messages.shown[0].text.contains(QStringLiteral("libqt6sql6-sqlite")));
    }
};

QTEST_MAIN(ParameterWindowDialogsTest)
#include "test_parameter_window_dialogs.moc"
