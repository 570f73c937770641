#pragma once

#include "params/ParameterFile.h"
#include "params/ParameterSet.h"

#include <QCoroTask>
#include <QStringList>
#include <QWidget>

struct AppState;
class DriveLink;
class FileDialogs;
class Messages;
class ParameterTable;
class QAction;
class QLabel;
class QPushButton;
class QTableView;
class QToolBar;

// Form5, the parameter window: shows the 21 drive parameters in a read-only
// grid and reads, writes, stores in EEPROM, resets, saves and opens the whole
// set. While an operation runs the window is disabled and a close waits until
// the operation has ended.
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
    bool isBusy() const { return m_busy; }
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

    // Puts a parameter set (from a support bundle) into the grid as opening
    // a file does, without writing anything to the drive. False, with the
    // grid as it was, while a command runs.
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
    void beginOperation();
    void endOperation();
    void closeWindow();
    QCoro::Task<> openParameterFile();
    QCoro::Task<> saveParameterFile();

    DriveLink &m_link;
    AppState &m_appState;
    Messages &m_messages;
    FileDialogs &m_dialogs;

    ParameterTable *m_table = nullptr;
    QToolBar *m_toolbar = nullptr;
    QLabel *m_label = nullptr;
    QTableView *m_grid = nullptr;
    QList<QPushButton *> m_buttons;

    QStringList m_paramName;
    ParameterValues m_paramValue {};
    bool m_dataLoaded = false;
    int m_retryCount = 0;
    int m_openCount = 0;
    bool m_busy = false;
    bool m_closePending = false;
};
