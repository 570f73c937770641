#include "support/gui/SupportBundleCommands.h"

#include "link/Messages.h"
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
    QMenu *option = main.menuBar()->findChild<QMenu *>(QStringLiteral("option"));
    Q_ASSERT(option);
    option->addSeparator();
    m_save = option->addAction(tr("Save support bundle\u2026"));
    m_save->setObjectName(QStringLiteral("saveSupportBundle"));
    m_open = option->addAction(tr("Open support bundle\u2026"));
    m_open->setObjectName(QStringLiteral("openSupportBundle"));
    connect(m_save, &QAction::triggered, this, [this] { save(); });
    connect(m_open, &QAction::triggered, this, [this] { open(); });
}

std::optional<ParameterFileContent> SupportBundleCommands::gridParameters() const
{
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
    m_main.grab().save(&buffer, "PNG");
    return png;
}

QCoro::Task<> SupportBundleCommands::save()
{
    if (m_saving)
        co_return;
    m_saving = true;
    m_save->setEnabled(false);
    QPointer<SupportBundleCommands> self(this);
    Messages &messages = m_messages;

    // The dialog adds ".zip" itself, so it asks before replacing a bundle.
    const QString path = co_await m_dialogs.saveFile(&m_main, tr("Save support bundle"), fileFilter, QStringLiteral("zip"));
    if (!self)
        co_return;
    if (path.isEmpty()) {
        m_saving = false;
        m_save->setEnabled(true);
        co_return;
    }

    // The picture shows the window as the user saw it when asking.
    SupportBundleSources sources = m_sources;
    sources.screenshotPng = screenshot();
    sources.gridParameters = [self]() -> std::optional<ParameterFileContent> {
        return self ? self->gridParameters() : std::nullopt;
    };
    SupportBundleContent content = co_await collectSupportBundle(m_link, sources);
    if (!self)
        co_return;
    // Nothing is written before the user has seen what will be shared.
    const QString holds = SupportBundleText::whatItHolds(content);
    const BundleConsentAnswer consent = co_await m_consent->ask(&m_main, holds, !content.screenshotPng.isEmpty());
    if (!self)
        co_return;
    if (!consent.save) {
        m_saving = false;
        m_save->setEnabled(true);
        emit finished();
        co_return;
    }
    SupportBundleText::leaveOut(content, !consent.screenshot, !consent.recentFrames);
    const QString error = SupportBundleWriter::write(path, content);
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
    m_saving = false;
    m_save->setEnabled(true);
    emit finished();
}

QCoro::Task<> SupportBundleCommands::open()
{
    QPointer<SupportBundleCommands> self(this);
    Messages &messages = m_messages;
    const QString path = co_await m_dialogs.openFile(&m_main, tr("Open support bundle"), fileFilter);
    if (!self || path.isEmpty())
        co_return;
    const OpenedSupportBundle bundle = SupportBundleReader::read(path);
    if (!bundle.ok()) {
        co_await messages.show(tr("%1 is not a Tunevo support bundle: %2").arg(QDir::toNativeSeparators(path), bundle.error),
                               bundleTitle, MessageIcon::Warning);
        co_return;
    }

    auto *summary = new BundleSummaryWindow(QFileInfo(path).fileName(), bundle.summary(), &m_main);
    auto *frame = new ChildWindowFrame(summary);
    frame->placeIn(m_main.clientArea());
    frame->showContent();

    if (!bundle.parameters)
        co_return;
    // As toolbar button 2 does: the parameter window opens without the port.
    m_main.showDriveWindow(AppState::Parameters);
    auto *window = m_main.findChild<ParameterWindow *>(QStringLiteral("Form5"));
    if (window && !window->showParameters(*bundle.parameters))
        co_await messages.show(tr("The parameter window is busy, so its grid was left as it was. "
                                  "Open the bundle again when its command has ended."),
                               bundleTitle, MessageIcon::Information);
}
