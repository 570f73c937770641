/*
 * Both public calls go through askForFile, which builds a self-deleting QFileDialog, opens it
 * without blocking and awaits its closing. The result is the chosen path, or an empty string when
 * the dialog was not accepted.
 */
#include "shell/QtFileDialogs.h"

#include "shell/DialogClosing.h"

#include <QFileDialog>
#include <QSharedPointer>

namespace {
QCoro::Task<QString> askForFile(QWidget *parent, QString caption, QString filter, QFileDialog::AcceptMode mode,
                                QString defaultSuffix = QString())
{
    auto *dialog = new QFileDialog(parent, caption, QString(), filter);
    // With an empty suffix, which is the default and the value used for opening, no suffix is
    // added.
    dialog->setDefaultSuffix(defaultSuffix);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(mode);
    // Opening accepts only a file that already exists; saving accepts any name, including a new
    // one.
    dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    // The dialog deletes itself when it closes; the choice is kept apart from it.
    const auto chosen = QSharedPointer<QString>::create();
    // The lambda holds its own reference to the shared string, so the path is still there for the
    // coroutine after the dialog has deleted itself.
    QObject::connect(dialog, &QFileDialog::fileSelected, [chosen](const QString &file) { *chosen = file; });
    dialog->open();
    const int result = co_await DialogClosing(dialog);
    // Any close other than Accepted, such as Cancel or the window's close button, yields an empty
    // string even if a file had been selected.
    co_return result == QDialog::Accepted ? *chosen : QString();
}
} // namespace

QCoro::Task<QString> QtFileDialogs::openFile(QWidget *parent, QString caption, QString filter)
{
    co_return co_await askForFile(parent, caption, filter, QFileDialog::AcceptOpen);
}

QCoro::Task<QString> QtFileDialogs::saveFile(QWidget *parent, QString caption, QString filter, QString defaultSuffix)
{
    co_return co_await askForFile(parent, caption, filter, QFileDialog::AcceptSave, defaultSuffix);
}
