#pragma once

#include "params/ParameterFile.h"
#include "params/ParameterComparison.h"
#include "params/ParameterSet.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>

struct AppState;
class ActivityGate;
class DriveLink;
class FileDialogs;
class Messages;
class ParameterCompareView;
class ParameterTable;
class QAction;
class QLabel;
class QPushButton;
class QTableView;
class QToolBar;

// Form5, the parameter window: shows the 21 drive parameters in a read-only
// grid and reads, writes, stores in EEPROM, resets, saves and opens the whole
// set. One operation at a time: while it runs the window is disabled, a second
// command is refused and a close waits until the operation has ended.
class ParameterWindow : public QWidget {
    Q_OBJECT
public:
    // tableDriver: the database driver of the grid's table (tests name a missing one).
    ParameterWindow(DriveLink &link, AppState &appState, Messages &messages, FileDialogs &dialogs,
                    QWidget *parent = nullptr, const QString &tableDriver = QStringLiteral("QSQLITE"));
    ~ParameterWindow() override;

    bool dataLoaded() const { return m_dataLoaded; }
    int retryCount() const { return m_retryCount; }
    int openCount() const { return m_openCount; }
    bool isBusy() const;
    ActivityGate *gate() const { return m_gate; }

    // The window's actions, as its gate knows them.
    enum Action {
        ReadRam, WriteRam, WriteEeprom, ResetDriver, OpenFile, SaveFile,
        CompareWithDrive, WriteDifferences, TakeDriveValues, ShowBundleParameters,
    };
    const QStringList &paramName() const { return m_paramName; }
    const ParameterValues &paramValue() const { return m_paramValue; }
    // Toolbar1 buttons 1-4: "Read From Disk", "Save To Disk", "Save To EEprom", "Exit".
    QAction *toolbarButton(int number) const;

    // The window's commands, as its buttons and toolbar run them. Each
    // completes when the command has ended.
    QCoro::Task<> readRam();
    QCoro::Task<> writeRam();
    QCoro::Task<> writeEeprom();
    QCoro::Task<> resetDriver();
    QCoro::Task<> toolbarClicked(int number);

    // The grid beside what the drive holds (ParameterWindowCompare.cpp):
    // "Compare with drive…" reads the 21 registers without touching the grid
    // and shows the comparison; from there the differing registers are
    // written and read back, or the drive's values taken into the grid.
    QCoro::Task<> compareWithDrive();
    QCoro::Task<> writeDifferences();
    void takeDriveValues();

    // Puts a parameter set (from a support bundle) into the grid as opening
    // a file does, without writing anything to the drive. False, with the
    // grid as it was, while another action runs.
    bool showParameters(const ParameterFileContent &content);

signals:
    // A command of the four buttons has ended and the window is enabled again.
    void operationFinished();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    QCoro::Task<> tellTableDriverMissing(QString driver);
    void fillGrid();
    void clearGrid();
    void applyColumnWidths();
    void setLabelText(const QString &text);
    void declareActions();
    void disableWhileRunning();
    void enableAgain();
    void closeWindow();
    QCoro::Task<> openParameterFile();
    QCoro::Task<> saveParameterFile();
    QCoro::Task<> compareAndShow();
    void showComparison(const ParameterComparison &comparison);

    DriveLink &m_link;
    AppState &m_appState;
    Messages &m_messages;
    FileDialogs &m_dialogs;

    ParameterTable *m_table = nullptr;
    QToolBar *m_toolbar = nullptr;
    QAction *m_checkAfterWriteRam = nullptr;
    QLabel *m_label = nullptr;
    QTableView *m_grid = nullptr;
    QList<QPushButton *> m_buttons;

    QStringList m_paramName;
    ParameterValues m_paramValue {};
    bool m_dataLoaded = false;
    int m_retryCount = 0;
    int m_openCount = 0;
    ActivityGate *m_gate = nullptr;
    QPointer<ParameterCompareView> m_compareView;
};
