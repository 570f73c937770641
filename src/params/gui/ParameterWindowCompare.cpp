// The parameter window's comparison with the drive: its reads and writes run
// as operations of the window (disabled meanwhile, a close deferred), with the
// same transfers, waits and retry budget as Read RAM and Write RAM.

#include "params/gui/ParameterWindow.h"

#include "link/Messages.h"
#include "params/CompareTexts.h"
#include "params/Numbers.h"
#include "params/ParameterTexts.h"
#include "params/ParameterTransfer.h"
#include "params/gui/ParameterCompareView.h"
#include "shell/ActivityGate.h"

#include <QAction>
#include <QLabel>

#include <algorithm>

QCoro::Task<> ParameterWindow::compareWithDrive()
{
    QPointer<ParameterWindow> self(this);
    std::optional<ActivityGate::Guard> guard = co_await m_gate->tryBeginWhenFree(CompareWithDrive);
    if (!self || !guard)
        co_return;
    Messages &messages = m_messages;
    if (!m_dataLoaded) {
        co_await messages.show(CompareTexts::nothingToCompare, ParameterTexts::prompt, MessageIcon::Information);
        co_return;
    }
    disableWhileRunning();
    co_await compareAndShow();
    if (!self)
        co_return;
    enableAgain();
}

QCoro::Task<> ParameterWindow::compareAndShow()
{
    QPointer<ParameterWindow> self(this);
    ParameterTransfer transfer(m_link);
    transfer.setOwnPortCloseMessage();
    const QString restText = m_label->text();
    setLabelText(ParameterTexts::reading);
    // Rows the read does not reach keep the grid's values; the grid itself stays as it is.
    const ParameterTransfer::ReadOutcome outcome = co_await transfer.readAllParameters(m_paramValue);
    if (!self)
        co_return;
    setLabelText(restText);
    if (outcome.portClosed) {
        const auto rowsRead = std::count(outcome.wasRead.begin(), outcome.wasRead.end(), true);
        co_await m_messages.show(ParameterTexts::compareStoppedByClose.arg(rowsRead).arg(parameterCount),
                                 ParameterTexts::portClosedTitle);
        co_return;
    }
    // A read that gave up has said so with the cable message.
    if (outcome.abandoned || m_gate->closeRequested())
        co_return;
    showComparison(ParameterComparison(m_paramName, m_paramValue, outcome.words));
}

void ParameterWindow::showComparison(const ParameterComparison &comparison)
{
    if (!m_compareView) {
        m_compareView = new ParameterCompareView(this);
        connect(m_compareView, &ParameterCompareView::writeDifferencesClicked, this, [this] { writeDifferences(); });
        connect(m_compareView, &ParameterCompareView::takeDriveValuesClicked, this, &ParameterWindow::takeDriveValues);
        connect(m_compareView, &ParameterCompareView::checkAfterWriteRamToggled, m_checkAfterWriteRam,
                &QAction::setChecked);
    }
    m_compareView->setComparison(comparison);
    m_compareView->show();
}

QCoro::Task<> ParameterWindow::writeDifferences()
{
    if (!m_compareView)
        co_return;
    QPointer<ParameterWindow> self(this);
    std::optional<ActivityGate::Guard> guard = co_await m_gate->tryBeginWhenFree(WriteDifferences);
    if (!self || !guard || !m_compareView)
        co_return;
    Messages &messages = m_messages;
    ParameterComparison comparison = m_compareView->comparison();
    const QList<int> rows = comparison.differingRows();
    if (rows.isEmpty())
        co_return;
    disableWhileRunning();

    // As Write RAM: a value no register can hold stops the write before the
    // first register, so the drive is never left half-written.
    QStringList unfit;
    for (int row : rows) {
        if (!comparison.row(row).word)
            unfit << comparison.row(row).name + QStringLiteral(" = ") + Numbers::shortestText(comparison.row(row).value);
    }
    if (!unfit.isEmpty()) {
        const QString refusal = ParameterTexts::valuesDoNotFit.arg(unfit.join(QLatin1Char('\n')));
        co_await messages.show(refusal, ParameterTexts::prompt, MessageIcon::Warning);
        if (self)
            enableAgain();
        co_return;
    }

    ParameterTransfer transfer(m_link);
    transfer.setOwnPortCloseMessage();
    const ParameterValues values = comparison.values();
    const QString restText = m_label->text();
    setLabelText(ParameterTexts::writing);
    const ParameterTransfer::WriteOutcome written = co_await transfer.writeParameters(rows, values);
    if (!self)
        co_return;
    if (written.portClosed) {
        // Nothing more goes out, no read-back either: the rows not reached
        // count as not taken, and the drive's words are no longer known.
        setLabelText(restText);
        QList<int> notTaken = written.rowsNotTaken + rows.mid(written.rowsDone);
        comparison.recordWrite(rows, notTaken, {});
        if (m_compareView)
            m_compareView->setComparison(comparison);
        co_await messages.show(ParameterTexts::differencesStoppedByClose.arg(written.rowsDone).arg(rows.size()),
                               ParameterTexts::portClosedTitle);
        if (self)
            enableAgain();
        co_return;
    }
    // All 21 registers are read back, so the final comparison also shows a
    // register changed meanwhile and what the drive holds where a write gave up.
    setLabelText(ParameterTexts::reading);
    const ParameterTransfer::ReadOutcome readBack = co_await transfer.readAllParameters(values);
    if (!self)
        co_return;
    setLabelText(restText);
    if (readBack.portClosed) {
        comparison.recordWrite(rows, written.rowsNotTaken, {});
        if (m_compareView)
            m_compareView->setComparison(comparison);
        co_await messages.show(ParameterTexts::differencesNotReadBack.arg(rows.size()), ParameterTexts::portClosedTitle);
        if (self)
            enableAgain();
        co_return;
    }

    std::array<std::optional<quint16>, parameterCount> words {};
    for (int row = 0; row < parameterCount; ++row) {
        if (readBack.wasRead[size_t(row)])
            words[size_t(row)] = readBack.words[size_t(row)];
    }
    comparison.recordWrite(rows, written.rowsNotTaken, words);
    if (m_compareView)
        m_compareView->setComparison(comparison);
    enableAgain();
}

void ParameterWindow::takeDriveValues()
{
    if (!m_compareView)
        return;
    ParameterComparison comparison = m_compareView->comparison();
    const std::optional<ParameterValues> driveValues = comparison.driveValues();
    if (!driveValues)
        return;
    std::optional<ActivityGate::Guard> guard = m_gate->tryBegin(TakeDriveValues);
    if (!guard)
        return;
    // As Read RAM fills the grid: the values change, the names stay.
    clearGrid();
    m_paramValue = *driveValues;
    fillGrid();
    m_dataLoaded = true;
    comparison.setValues(m_paramValue);
    m_compareView->setComparison(comparison);
    emit operationFinished();
}
