/*
 * Checks that the message-box and file-dialog wrappers open a real Qt dialog under the given
 * window and resume the awaiting coroutine only once that dialog ends. Each test starts a task
 * without awaiting it, finds the dialog as a child of the window, and checks how it is set up. It
 * then ends the dialog by clicking, accepting, rejecting or destroying the parent, and flushes
 * posted events before asserting that the task has finished. The file-dialog test runs four rows,
 * open or save crossed with chosen or cancelled, and expects the picked path or an empty string.
 */
#include "shell/MessageBoxes.h"
#include "shell/QtFileDialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// Takes the dialog's answer once the task has it.
QCoro::Task<> keepAnswer(QCoro::Task<QString> asked, QString *answer, bool *answered)
{
    *answer = co_await asked;
    *answered = true;
}

// A plain sendPostedEvents call leaves deleteLater requests pending, so the second call with
// DeferredDelete lets a finished dialog actually be destroyed before the test looks for it.
void letQueuedCallsRun()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

class DialogSeamsTest : public QObject {
    Q_OBJECT
private slots:
    void messageBoxResumesTheCallerWhenClosed();
    void messageBoxWhoseWindowGoesStillResumes();
    void fileDialogAnswersWithThePathOrNothing_data();
    void fileDialogAnswersWithThePathOrNothing();
};

void DialogSeamsTest::messageBoxResumesTheCallerWhenClosed()
{
    QWidget window;
    window.show();
    MessageBoxes messages;
    messages.setParentWindow(&window);

    // The box is already shown when show() returns, so findChild finds it at once, while the task
    // stays unready until the box closes.
    QCoro::Task<> shown = messages.show(QStringLiteral("Com Not found!"), QStringLiteral("Com Err!"), MessageIcon::Warning);
    auto *box = window.findChild<QMessageBox *>();
    QVERIFY(box);
    QVERIFY(box->isVisible());
    QCOMPARE(box->text(), QStringLiteral("Com Not found!"));
    QCOMPARE(box->windowTitle(), QStringLiteral("Com Err!"));
    QCOMPARE(box->icon(), QMessageBox::Warning);
    QCOMPARE(box->standardButtons(), QMessageBox::Ok);
    // Window-modal, so only the parent window is blocked, not the whole application.
    QCOMPARE(box->windowModality(), Qt::WindowModal);
    QVERIFY(!shown.isReady());

    box->button(QMessageBox::Ok)->click();
    // The click only ends the dialog; the coroutine's resumption and the box's deletion arrive as
    // posted events, so nothing can be asserted before this flush.
    letQueuedCallsRun();
    QVERIFY(shown.isReady());
    // No QMessageBox child remains after the flush, so the box was deleted rather than merely
    // hidden.
    QVERIFY(!window.findChild<QMessageBox *>());
}

void DialogSeamsTest::messageBoxWhoseWindowGoesStillResumes()
{
    // Held in a unique_ptr so the test can destroy the window while the box is still open.
    auto window = std::make_unique<QWidget>();
    window->show();
    MessageBoxes messages;
    messages.setParentWindow(window.get());
    QCoro::Task<> shown = messages.show(QStringLiteral("text"), QStringLiteral("title"));
    QVERIFY(!shown.isReady());

    // Deleting the parent also deletes the box it owns; the task must still complete rather than
    // wait forever.
    window.reset();
    letQueuedCallsRun();
    QVERIFY(shown.isReady());
}

void DialogSeamsTest::fileDialogAnswersWithThePathOrNothing_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("accept");
    QTest::newRow("open, chosen") << false << true;
    QTest::newRow("open, cancelled") << false << false;
    QTest::newRow("save, chosen") << true << true;
    QTest::newRow("save, cancelled") << true << false;
}

void DialogSeamsTest::fileDialogAnswersWithThePathOrNothing()
{
    QFETCH(bool, save);
    QFETCH(bool, accept);

    QTemporaryDir dir;
    // The file really exists, so an open dialog can accept it and a save dialog meets an existing
    // target.
    const QString file = dir.filePath(QStringLiteral("drive.ktp"));
    QFile existing(file);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();

    QWidget window;
    window.show();
    QtFileDialogs dialogs;
    const QString filter = QStringLiteral("*.ktp (*.ktp);;All Files (*.*) (*)");
    // A sentinel that is neither a path nor empty, so a cancelled row passes only if the task
    // really delivers an empty string.
    QString answer = QStringLiteral("unanswered");
    bool answered = false;
    QCoro::Task<> asking = keepAnswer(save ? dialogs.saveFile(&window, QStringLiteral("Save"), filter)
                                           : dialogs.openFile(&window, QStringLiteral("Open"), filter),
                                      &answer, &answered);
    auto *dialog = window.findChild<QFileDialog *>();
    QVERIFY(dialog);
    QCOMPARE(dialog->acceptMode(), save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    QCOMPARE(dialog->nameFilters().first(), QStringLiteral("*.ktp (*.ktp)"));
    QVERIFY(!answered);

    if (accept) {
        dialog->setDirectory(dir.path());
        dialog->selectFile(file);
        // Saving over a file asks first; the test stands in for the user's yes.
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
        // Invoked by name through the meta-object, so the call reaches the dialog's accept slot,
        // which ends the dialog with the selected file.
        QMetaObject::invokeMethod(dialog, "accept");
    } else {
        dialog->reject();
    }
    letQueuedCallsRun();
    QVERIFY(answered);
    // Chosen rows must give back exactly the file that was selected; cancelled rows must give an
    // empty string.
    QCOMPARE(answer, accept ? file : QString());
}

QTEST_MAIN(DialogSeamsTest)
#include "test_dialog_seams.moc"
