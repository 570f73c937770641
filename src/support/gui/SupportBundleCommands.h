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
class SupportBundleCommands final : public QObject {
    Q_OBJECT
public:
    static const QString fileFilter;

    // `sources` gives the program's version and its step captures; the grid's
    // parameters and the screenshot are taken from the main window.
    SupportBundleCommands(MainWindow &main, DriveLink &link, Messages &messages, FileDialogs &dialogs,
                          SupportBundleSources sources);

    // Where the user agrees to what a bundle holds; a dialog unless set.
    void setConsent(BundleConsent &consent) { m_consent = &consent; }

    QAction *saveAction() const { return m_save; }
    QAction *openAction() const { return m_open; }
    bool isSaving() const { return m_saving; }

    QCoro::Task<> save();
    QCoro::Task<> open();

signals:
    // A bundle was written (tests wait for this).
    void finished();

private:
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
    BundleConsent *m_consent;
};
