/*
 * Adds "Save support bundle…" and "Open support bundle…" after a separator in the main window's
 * Option menu and runs each as a coroutine. Saving asks for a path, takes the drive hold for the
 * whole collection, grabs a picture of the main window between two line exchanges, collects the
 * content, asks for consent, then writes the zip under the line lock and reports the outcome. An
 * event filter on the main window turns a close during collection into a bounded wait. The flags
 * m_collecting, m_abandoned, m_exitWaiting, m_exitWaitRunning and m_closeAfterExitWait carry the
 * outcome between save and that wait. Opening reads a bundle, shows its summary in a child window
 * and, when its parameters are all in range, puts them into the parameter window's grid.
 */
#include "support/gui/SupportBundleCommands.h"

#include "link/Clock.h"
#include "link/DriveLink.h"
#include "link/Messages.h"
#include "params/Numbers.h"
#include "params/ParameterRange.h"
#include "params/ParameterSet.h"
#include "params/gui/ParameterWindow.h"
#include "shell/AppState.h"
#include "shell/ChildWindowFrame.h"
#include "shell/FileDialogs.h"
#include "shell/MainWindow.h"
#include "support/SupportBundleReader.h"
#include "support/SupportBundleText.h"
#include "support/SupportBundleWriter.h"
#include "support/gui/BundleConsentDialog.h"
#include "support/gui/BundleSummaryWindow.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>

const QString SupportBundleCommands::fileFilter = QStringLiteral("Tunevo bundle (*.zip)");

namespace {
const QString bundleTitle = QStringLiteral("Support bundle");

// The consent dialog the program shows; one for the program's run.
BundleConsent &consentDialog()
{
    // A function-local static, built on the first call and shared by every SupportBundleCommands;
    // setConsent replaces it for one instance.
    static BundleConsentDialog dialog;
    return dialog;
}
} // namespace

SupportBundleCommands::SupportBundleCommands(MainWindow &main, DriveLink &link, Messages &messages,
                                             FileDialogs &dialogs, SupportBundleSources sources)
    : QObject(&main)
    , m_main(main)
    , m_link(link)
    , m_messages(messages)
    , m_dialogs(dialogs)
    , m_sources(std::move(sources))
    , m_consent(&consentDialog())
{
    // The menu is looked up by its object name "option", so the main window must have built its
    // menu bar before this constructor runs.
    QMenu *option = main.menuBar()->findChild<QMenu *>(QStringLiteral("option"));
    Q_ASSERT(option);
    option->addSeparator();
    m_save = option->addAction(tr("Save support bundle\u2026"));
    m_save->setObjectName(QStringLiteral("saveSupportBundle"));
    m_open = option->addAction(tr("Open support bundle\u2026"));
    m_open->setObjectName(QStringLiteral("openSupportBundle"));
    connect(m_save, &QAction::triggered, this, [this] { save(); });
    connect(m_open, &QAction::triggered, this, [this] { open(); });
    // The filter sees the main window's Close events, so that Exit can wait for a save that is
    // still collecting.
    main.installEventFilter(this);
}

std::optional<ParameterFileContent> SupportBundleCommands::gridParameters() const
{
    // Parameters go into the bundle only when the window named "Form5" exists and has loaded its
    // data; otherwise there are none.
    const auto *window = m_main.findChild<ParameterWindow *>(QStringLiteral("Form5"));
    if (!window || !window->dataLoaded())
        return std::nullopt;
    return ParameterFileContent {window->paramName(), window->paramValue()};
}

QByteArray SupportBundleCommands::screenshot() const
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The main window is rendered into a pixmap and encoded as PNG into the buffer backed by png.
    m_main.grab().save(&buffer, "PNG");
    return png;
}

QCoro::Task<> SupportBundleCommands::save()
{
    // A second trigger while a save runs returns at once; the action is also disabled until done
    // or a cancel path restores it.
    if (m_saving)
        co_return;
    m_saving = true;
    m_save->setEnabled(false);
    // Every co_await below is followed by a check of self; messages and hold are bound before the
    // first suspension so later calls do not go through this.
    QPointer<SupportBundleCommands> self(this);
    Messages &messages = m_messages;
    DriveHold &hold = m_link.hold();
    // Used only on the paths that reach consent, so finished is emitted for both a written bundle
    // and a declined one. If Exit came during collection, the close goes ahead here, or is handed
    // to waitBeforeExit through m_closeAfterExitWait when that wait has not yet returned.
    const auto done = [this] {
        m_saving = false;
        m_save->setEnabled(true);
        emit finished();
        // Exit waited for the bundle: it goes on now.
        if (std::exchange(m_exitWaiting, false)) {
            if (m_exitWaitRunning)
                m_closeAfterExitWait = true;
            else
                m_main.close();
        }
    };

    // The dialog adds ".zip" itself, so it asks before replacing a bundle.
    const QString path = co_await m_dialogs.saveFile(&m_main, tr("Save support bundle"), fileFilter, QStringLiteral("zip"));
    if (!self)
        co_return;
    // A cancelled dialog restores the action without emitting finished.
    if (path.isEmpty()) {
        m_saving = false;
        m_save->setEnabled(true);
        co_return;
    }

    // A running operation of any window ends first; then no other exchange
    // comes between the bundle's reads until the zip is written.
    m_collecting = true;
    m_abandoned = false;
    co_await hold.acquire(this, tr("the support bundle"), QString());
    DriveHold::Lease lease(hold, this);
    if (!self)
        co_return;
    // waitBeforeExit ran out while the hold was awaited: the drive is given back and nothing is
    // collected or written.
    if (m_abandoned) {
        lease.giveBack();
        m_saving = false;
        m_save->setEnabled(true);
        co_return;
    }
    // The picture shows the window as it is when the bundle takes the drive;
    // it is taken between two exchanges (a Com Config probe may still run).
    SupportBundleSources sources = m_sources;
    {
        // The line lock is held only for the grab and is released when the block ends.
        LineLock::Lease between = co_await m_link.line().acquire();
        if (!self)
            co_return;
        sources.screenshotPng = screenshot();
    }
    // The collector reads the grid through a QPointer, so it gets nothing rather than calling into
    // a destroyed object.
    sources.gridParameters = [self]() -> std::optional<ParameterFileContent> {
        return self ? self->gridParameters() : std::nullopt;
    };
    // Test mode text is added only when test mode blocks this holder.
    if (hold.testModeBlocks(this))
        sources.testMode = hold.testModeText();
    SupportBundleContent content = co_await collectSupportBundle(m_link, sources);
    if (!self)
        co_return;
    // From here Exit no longer waits: the filter passes Close events through again.
    m_collecting = false;
    if (m_abandoned) {
        // Exit did not wait any longer and has said so.
        lease.giveBack();
        m_saving = false;
        m_save->setEnabled(true);
        co_return;
    }
    // Nothing is written before the user has seen what will be shared.
    const QString holds = SupportBundleText::whatItHolds(content);
    // The consent gets the summary text and whether a picture exists, so it can offer to leave the
    // picture out.
    const BundleConsentAnswer consent = co_await m_consent->ask(&m_main, holds, !content.screenshotPng.isEmpty());
    if (!self)
        co_return;
    // Declining gives the drive back and still runs done, so a waiting Exit goes on.
    if (!consent.save) {
        lease.giveBack();
        done();
        co_return;
    }
    // Drops the picture and the recent frames when the user unticked them.
    SupportBundleText::leaveOut(content, !consent.screenshot, !consent.recentFrames);
    LineLock::Lease between = co_await m_link.line().acquire();
    if (!self)
        co_return;
    // The zip is written under the line lock; the lock and the drive are both given back before
    // the result message, so the drive is free while it shows.
    const QString error = SupportBundleWriter::write(path, content);
    between.release();
    lease.giveBack();
    const QString shownPath = QDir::toNativeSeparators(path);
    if (!error.isEmpty()) {
        co_await messages.show(tr("The support bundle could not be written to %1: %2").arg(shownPath, error), bundleTitle,
                               MessageIcon::Warning);
    } else {
        QString text = tr("The support bundle was written to %1.").arg(shownPath);
        if (!content.notes.isEmpty())
            text += tr("\n\nNot in it:\n- %1").arg(content.notes.join(QStringLiteral("\n- ")));
        co_await messages.show(text, bundleTitle, MessageIcon::Information);
    }
    if (!self)
        co_return;
    done();
}

bool SupportBundleCommands::eventFilter(QObject *watched, QEvent *event)
{
    // Exit while the bundle is collected waits for it, for a while.
    if (watched == &m_main && event->type() == QEvent::Close && m_collecting) {
        event->ignore();
        if (!m_exitWaiting) {
            m_exitWaiting = true;
            waitBeforeExit();
        }
        return true;
    }
    return QObject::eventFilter(watched, event);
}

QCoro::Task<> SupportBundleCommands::waitBeforeExit()
{
    QPointer<SupportBundleCommands> self(this);
    Messages &messages = m_messages;
    DriveLink &link = m_link;
    const qint64 startUs = link.clock().nowUs();
    m_exitWaitRunning = true;
    // The limit is counted in microseconds on the link's clock: exitWaitMs 5000 gives 5,000,000
    // µs. The loop checks every 10 ms.
    while (m_collecting && link.clock().nowUs() - startUs < qint64(exitWaitMs) * 1000) {
        co_await link.waitMs(10);
        if (!self)
            co_return;
    }
    m_exitWaitRunning = false;
    // Collected in time: the save goes on and ends the program when it is
    // done, or has done so while this wait was between two looks.
    if (!m_collecting) {
        if (std::exchange(m_closeAfterExitWait, false))
            m_main.close();
        co_return;
    }
    // m_abandoned tells save to write nothing; clearing m_collecting lets the next Close through
    // the filter.
    m_abandoned = true;
    m_collecting = false;
    m_exitWaiting = false;
    co_await messages.show(tr("The support bundle was not written: the program was closed while the bundle was "
                              "still being collected."),
                           bundleTitle, MessageIcon::Warning);
    if (!self)
        co_return;
    m_main.close();
}

QCoro::Task<> SupportBundleCommands::open()
{
    QPointer<SupportBundleCommands> self(this);
    Messages &messages = m_messages;
    const QString path = co_await m_dialogs.openFile(&m_main, tr("Open support bundle"), fileFilter);
    if (!self || path.isEmpty())
        co_return;
    const OpenedSupportBundle bundle = SupportBundleReader::read(path);
    // An unreadable bundle shows the reader's error and opens nothing.
    if (!bundle.ok()) {
        co_await messages.show(tr("%1 is not a Tunevo support bundle: %2").arg(QDir::toNativeSeparators(path), bundle.error),
                               bundleTitle, MessageIcon::Warning);
        co_return;
    }

    // The summary is parented to the main window and placed in its client area inside a
    // ChildWindowFrame.
    auto *summary = new BundleSummaryWindow(QFileInfo(path).fileName(), bundle.summary(), &m_main);
    auto *frame = new ChildWindowFrame(summary);
    frame->placeIn(m_main.clientArea());
    frame->showContent();

    // A bundle without parameters ends with its summary.
    if (!bundle.parameters)
        co_return;
    co_await showInGrid(*bundle.parameters);
}

QCoro::Task<> SupportBundleCommands::showInGrid(ParameterFileContent parameters)
{
    Messages &messages = m_messages;
    // Values outside a parameter's range never reach the grid, one Write RAM from the drive.
    const QList<int> outside = ParameterRange::rowsOutside(parameters.values);
    if (!outside.isEmpty()) {
        QStringList lines;
        for (int row : outside)
            lines << QStringLiteral("%1 = %2 (%3)")
                         .arg(parameters.names.value(row), Numbers::shortestText(parameters.values[size_t(row)]),
                              parameterSet()[size_t(row)].rangeText);
        co_await messages.show(tr("The bundle's parameters were not put into the parameter window's grid: these values "
                                  "are outside their parameter's range.\n%1")
                                   .arg(lines.join(QLatin1Char('\n'))),
                               bundleTitle, MessageIcon::Warning);
        co_return;
    }
    // The one-window rule: the parameter window opens only when no other
    // drive window is open; its close then clears the mark it set.
    if (!m_main.showDriveWindowAlone(AppState::Parameters)) {
        co_await messages.show(tr("Another drive window is open, so the bundle's parameters were not put into the "
                                  "parameter window's grid (the bundle's summary shows them). Close that window and "
                                  "open the bundle again to put them there."),
                               bundleTitle, MessageIcon::Information);
        co_return;
    }
    auto *window = m_main.findChild<ParameterWindow *>(QStringLiteral("Form5"));
    // If no "Form5" window is found, nothing is shown. A false return means the window is busy and
    // its grid is left unchanged.
    if (window && !window->showParameters(parameters))
        co_await messages.show(tr("The parameter window is busy, so its grid was left as it was. "
                                  "Open the bundle again when its command has ended."),
                               bundleTitle, MessageIcon::Information);
}
