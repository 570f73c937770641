/*
 * Connects to the dialog only when suspending; whichever of finished or destroyed fires first
 * records the result and queues the coroutine's resumption through the event loop.
 */
#include "shell/DialogClosing.h"

#include <QCoreApplication>

DialogClosing::DialogClosing(QDialog *dialog)
    : m_dialog(dialog)
{
}

DialogClosing::~DialogClosing()
{
    // The lambdas capture this, so the connections must not outlive the awaiter.
    QObject::disconnect(m_finished);
    QObject::disconnect(m_destroyed);
}

void DialogClosing::await_suspend(std::coroutine_handle<> waiter)
{
    m_waiter = waiter;
    m_finished = QObject::connect(m_dialog.data(), &QDialog::finished, [this](int result) { finish(result); });
    m_destroyed = QObject::connect(m_dialog.data(), &QObject::destroyed, [this] { finish(QDialog::Rejected); });
}

void DialogClosing::finish(int result)
{
    // Only the first signal counts; a destroyed after finished is ignored.
    if (m_done)
        return;
    m_done = true;
    m_result = result;
    QObject::disconnect(m_finished);
    QObject::disconnect(m_destroyed);
    const auto waiter = m_waiter;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
}
