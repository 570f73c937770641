/*
 * Shows a message in an OK-only message box that opens without blocking, and suspends the calling
 * coroutine until the box is closed; boxIcon maps the program's own icon kinds onto Qt's.
 */
#include "shell/MessageBoxes.h"

#include "shell/DialogClosing.h"

#include <QMessageBox>

namespace {
QMessageBox::Icon boxIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Critical: return QMessageBox::Critical;
    case MessageIcon::None: break;
    }
    // MessageIcon::None falls through to here and gives a box without an icon.
    return QMessageBox::NoIcon;
}
} // namespace

QCoro::Task<> MessageBoxes::show(QString text, QString title, MessageIcon icon)
{
    auto *box = new QMessageBox(boxIcon(icon), title, text, QMessageBox::Ok, m_parent.data());
    box->setAttribute(Qt::WA_DeleteOnClose);
    // m_parent is a QPointer, so a parent window that has been deleted reads as null here and the
    // box becomes application modal instead.
    box->setWindowModality(m_parent ? Qt::WindowModal : Qt::ApplicationModal);
    box->open();
    co_await DialogClosing(box);
}
