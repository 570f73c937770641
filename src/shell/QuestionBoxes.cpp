/*
 * Asks a yes-or-no question in a self-deleting message box, awaits its closing without blocking
 * the event loop, and returns true only when Yes was the button clicked.
 */
#include "shell/QuestionBoxes.h"

#include "shell/DialogClosing.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QSharedPointer>

QCoro::Task<bool> QuestionBoxes::ask(QWidget *parent, QString text, QString title)
{
    auto *box = new QMessageBox(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    // With No as the default button, pressing Enter answers no.
    box->setDefaultButton(QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    // The box deletes itself when it closes; the answer is kept apart from it.
    const auto yes = QSharedPointer<bool>::create(false);
    // The answer starts as false and only a click on Yes sets it, so any other way of closing the
    // box leaves a no.
    QObject::connect(box, &QMessageBox::buttonClicked, box, [box, yes](QAbstractButton *button) {
        *yes = box->standardButton(button) == QMessageBox::Yes;
    });
    box->open();
    co_await DialogClosing(box);
    co_return bool(*yes);
}
