#pragma once

#include "support/SupportBundleCollector.h"
#include "support/gui/BundleConsent.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

class DriveLink;
class FileDialogs;
class MainWindow;
class Messages;
class QAction;

// "Save support bundle…" and "Open support bundle…", after the documented
// items of the Option menu. Saving writes one .zip with everything a service
// engineer asks for (see SupportBundleCollector) and a picture of the main
// window; opening shows what a bundle holds and puts its parameters into the
// parameter window's grid. Neither writes anything to the drive.
//
// Saving is an operation of the program: it waits for the running operation
// of any window to end and holds the drive from its first read until the zip
// is written, so no exchange of another window comes between its reads and
// nothing blocks the event loop while a frame is on the line. Exit meanwhile
// waits for it (at most exitWaitMs), then says that it was not written.
class SupportBundleCommands final : public QObject {
    Q_OBJECT
public:
    static const QString fileFilter;
    static constexpr int exitWaitMs = 5000;

    // `sources` gives the program's version and its step captures; the grid's
    // parameters and the screenshot are taken from the main window.
    SupportBundleCommands(MainWindow &main, DriveLink &link, Messages &messages, FileDialogs &dialogs,
                          SupportBundleSources sources);

    // Where the user agrees to what a bundle holds; a dialog unless set.
    void setConsent(BundleConsent &consent) { m_consent = &consent; }

    QAction *saveAction() const { return m_save; }
    QAction *openAction() const { return m_open; }
    bool isSaving() const { return m_saving; }
    // Between the file dialog and the end of writing: Exit waits.
    bool isCollecting() const { return m_collecting; }

    QCoro::Task<> save();
    QCoro::Task<> open();

signals:
    // A bundle was written (tests wait for this).
    void finished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> waitBeforeExit();
    void endCollecting();
    QCoro::Task<> showInGrid(ParameterFileContent parameters);
    std::optional<ParameterFileContent> gridParameters() const;
    QByteArray screenshot() const;

    MainWindow &m_main;
    DriveLink &m_link;
    Messages &m_messages;
    FileDialogs &m_dialogs;
    SupportBundleSources m_sources;
    QAction *m_save;
    QAction *m_open;
    bool m_saving = false;
    bool m_collecting = false;
    bool m_exitWaiting = false; // Exit came while collecting
    bool m_abandoned = false;   // the wait before Exit ran out: nothing is written
    // Exit's wait is still between two looks: the program closes once it has
    // ended, so no wait of it is left suspended when the link goes.
    bool m_exitWaitRunning = false;
    bool m_closeAfterExitWait = false;
    BundleConsent *m_consent;
};
