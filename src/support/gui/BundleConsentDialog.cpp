/*
 * Shows the consent dialog without blocking and resumes the coroutine when it closes. ask builds
 * the dialog and copies the check boxes into a shared answer when it finishes. It then waits on
 * DialogClosing and returns a copy of that answer; Cancel or closing the window gives save false.
 */
#include "support/gui/BundleConsentDialog.h"

#include "shell/DialogClosing.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QSharedPointer>
#include <QVBoxLayout>

QCoro::Task<BundleConsentAnswer> BundleConsentDialog::ask(QWidget *parent, QString holds, bool hasScreenshot)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("bundleConsent"));
    dialog->setWindowTitle(QObject::tr("Save support bundle"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog is window-modal over a parent, and application-modal when there is none.
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);

    auto *text = new QPlainTextEdit(holds, dialog);
    text->setObjectName(QStringLiteral("bundleConsentText"));
    text->setAccessibleName(QObject::tr("What the support bundle will hold"));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    auto *screenshot = new QCheckBox(QObject::tr("Include the screenshot of the program window"), dialog);
    screenshot->setObjectName(QStringLiteral("bundleScreenshot"));
    // With no screenshot the box is unticked and disabled, so the answer cannot ask to keep one.
    screenshot->setChecked(hasScreenshot);
    screenshot->setEnabled(hasScreenshot);
    auto *frames = new QCheckBox(QObject::tr("Include the recent requests and replies on the line"), dialog);
    frames->setObjectName(QStringLiteral("bundleRecentFrames"));
    frames->setChecked(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(text);
    layout->addWidget(screenshot);
    layout->addWidget(frames);
    layout->addWidget(buttons);
    dialog->resize(560, 420);

    // The boxes are read when the dialog finishes, before it deletes itself;
    // the answer is kept apart from it.
    const auto answer = QSharedPointer<BundleConsentAnswer>::create();
    // The lambda holds its own copy of the shared pointer, so the answer outlives the dialog it is
    // read from.
    QObject::connect(dialog, &QDialog::finished, [answer, screenshot, frames](int result) {
        answer->save = result == QDialog::Accepted;
        answer->screenshot = screenshot->isChecked();
        answer->recentFrames = frames->isChecked();
    });
    // Unlike exec, open returns at once, so the event loop keeps running while the coroutine
    // waits.
    dialog->open();
    co_await DialogClosing(dialog);
    co_return BundleConsentAnswer(*answer);
}
