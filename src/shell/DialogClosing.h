#pragma once

#include <QDialog>
#include <QMetaObject>
#include <QPointer>

#include <coroutine>

// co_await DialogClosing(dialog) after dialog->open(): resumes with the
// dialog's result when it has finished, or with QDialog::Rejected when it is
// destroyed first (its parent window went away), so an awaiting coroutine
// never hangs. The coroutine resumes from the event loop, never inside the
// dialog's own signal emission. The connections are made only on suspending,
// so the copies the coroutine machinery may take before are harmless.
class DialogClosing {
public:
    explicit DialogClosing(QDialog *dialog);
    ~DialogClosing();

    bool await_ready() const noexcept { return m_dialog.isNull(); }
    void await_suspend(std::coroutine_handle<> waiter);
    int await_resume() const noexcept { return m_result; }

private:
    void finish(int result);

    QPointer<QDialog> m_dialog;
    std::coroutine_handle<> m_waiter;
    QMetaObject::Connection m_finished;
    QMetaObject::Connection m_destroyed;
    int m_result = QDialog::Rejected;
    bool m_done = false;
};
