/*
 * Window to read, write and save the drive's parameters, with a grid backed by ParameterTable.
 * m_paramName and m_paramValue hold the working set. A read, an opened file or a support bundle
 * replaces them, fillGrid appends them as table rows, and clearGrid removes those rows again, but
 * only while m_dataLoaded is set. Every command goes through the ActivityGate: one command at a
 * time, a close deferred until the command ends, and drive commands held while another drive
 * window works. The coroutine commands disable the window, check a QPointer after each co_await
 * because the window may be gone, and enable it again on every path where it still exists.
 */
#include "params/gui/ParameterWindow.h"

#include "link/DriveLink.h"
#include "link/Messages.h"
#include "params/CompareSettings.h"
#include "params/CompareTexts.h"
#include "params/Numbers.h"
#include "params/ParameterFile.h"
#include "params/ParameterTexts.h"
#include "params/ParameterTransfer.h"
#include "params/gui/ParameterCompareView.h"
#include "params/gui/ParameterTable.h"
#include "shell/ActivityGate.h"
#include "shell/AppState.h"
#include "shell/ChildWindowFrame.h"
#include "shell/DriveWindowRule.h"
#include "shell/DocumentedFonts.h"
#include "shell/ProgramFocusMove.h"
#include "shell/FileDialogs.h"
#include "shell/Twips.h"

#include <QCloseEvent>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace {
// Widths of the grid's four columns, in twips; applyColumnWidths sets them again after every
// refresh of the model.
constexpr int gridColumnTwips[] = {1800, 1200, 1800, 1200};
} // namespace

ParameterWindow::ParameterWindow(DriveLink &link, AppState &appState, Messages &messages, FileDialogs &dialogs,
                                 QWidget *parent, const QString &tableDriver)
    : QWidget(parent)
    , m_link(link)
    , m_appState(appState)
    , m_messages(messages)
    , m_dialogs(dialogs)
    , m_table(new ParameterTable(this, tableDriver))
    , m_paramName(parameterNames())
{
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(ParameterTexts::windowTitle);
    setFixedSize(twipsSize(8775, 5160));
    move(twipsPoint(2000, 500)); // the main window's frame takes its place from here
    m_gate = new ActivityGate(this);
    buildControls();
    declareActions();
    if (!m_table->missingDriver().isEmpty()) {
        // Once per run: the grid stays empty, and every opening would say the same.
        static bool told = false;
        if (!told) {
            told = true;
            // Deferred to the event loop, so the warning comes after construction has finished.
            // The driver name is copied into the lambda.
            QTimer::singleShot(0, this, [this, driver = m_table->missingDriver()] { tellTableDriverMissing(driver); });
        }
    }
}

QCoro::Task<> ParameterWindow::tellTableDriverMissing(QString driver)
{
    co_await m_messages.show(ParameterTexts::tableDriverMissing.arg(driver), ParameterTexts::prompt, MessageIcon::Warning);
}

ParameterWindow::~ParameterWindow() = default;

void ParameterWindow::buildControls()
{
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("Toolbar1"));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setMovable(false);
    m_toolbar->setIconSize(QSize(16, 16)); // picture and caption share a 555-twip bar

    const struct {
        QString text;
        QStyle::StandardPixmap icon;
    } toolbarButtons[] = {
        {ParameterTexts::readFromDisk, QStyle::SP_DialogOpenButton},
        {ParameterTexts::saveToDisk, QStyle::SP_DialogSaveButton},
        {ParameterTexts::saveToEeprom, QStyle::SP_DriveHDIcon},
        {ParameterTexts::exit, QStyle::SP_DialogCloseButton},
    };
    int number = 0;
    // A command started by a click runs on by itself until it ends; nothing
    // needs to keep its task.
    for (const auto &button : toolbarButtons) {
        QAction *action = m_toolbar->addAction(style()->standardIcon(button.icon), button.text);
        // number is incremented before it is captured, so the four actions carry 1 to 4, the
        // numbers that toolbarClicked switches on and toolbarButton looks up.
        action->setObjectName(QStringLiteral("Toolbar1Button%1").arg(++number));
        connect(action, &QAction::triggered, this, [this, number] { toolbarClicked(number); });
    }
    m_toolbar->addSeparator();
    QAction *compare = m_toolbar->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                            CompareTexts::compareWithDrive);
    compare->setObjectName(QStringLiteral("compareWithDrive"));
    connect(compare, &QAction::triggered, this, [this] { compareWithDrive(); });
    // The same choice as the compare view's check box, reachable without a
    // comparison: in the menu of the compare button (the bar has no room for
    // another caption).
    m_checkAfterWriteRam = new QAction(CompareTexts::checkAfterWriteRam, this);
    m_checkAfterWriteRam->setObjectName(QStringLiteral("checkAfterWriteRamAction"));
    m_checkAfterWriteRam->setCheckable(true);
    m_checkAfterWriteRam->setChecked(CompareSettings::checkAfterWriteRam());
    // Stores the choice and mirrors it into an open compare view. That view's check box reacts
    // only if its state actually changes.
    connect(m_checkAfterWriteRam, &QAction::toggled, this, [this](bool on) {
        CompareSettings::setCheckAfterWriteRam(on);
        if (m_compareView)
            m_compareView->setCheckAfterWriteRam(on);
    });
    auto *compareMenu = new QMenu(this);
    compareMenu->setObjectName(QStringLiteral("compareMenu"));
    compareMenu->addAction(m_checkAfterWriteRam);
    compare->setMenu(compareMenu);
    if (auto *compareButton = qobject_cast<QToolButton *>(m_toolbar->widgetForAction(compare)))
        compareButton->setPopupMode(QToolButton::MenuButtonPopup);
    // The bar is at least 555 twips high, and taller if its buttons need more.
    m_toolbar->setGeometry(0, 0, width(), qMax(twips(555), m_toolbar->sizeHint().height()));

    m_label = new QLabel(ParameterTexts::restAfterRead, this);
    m_label->setObjectName(QStringLiteral("Label1"));
    m_label->setFont(DocumentedFonts::sansSerif(9.75, true));
    QPalette labelPalette = m_label->palette();
    labelPalette.setColor(QPalette::WindowText, Qt::blue);
    m_label->setPalette(labelPalette);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->move(twipsPoint(3120, 600));
    m_label->adjustSize();

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("MSFlexGrid1"));
    m_grid->setAccessibleName(QStringLiteral("Parameters"));
    m_grid->setGeometry(twipsRect(120, 840, 6135, 4335));
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide(); // the grid's fixed first column has no width
    // Rows are at least 240 twips high, and taller when the font needs it.
    m_grid->verticalHeader()->setDefaultSectionSize(qMax(twips(240), m_grid->fontMetrics().height() + 4));
    m_grid->setWordWrap(false);
    // A header wider than its column keeps its beginning readable.
    m_grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_grid->setModel(m_table->model());
    applyColumnWidths();

    const struct {
        const char *name;
        QString text;
        int top;
        QCoro::Task<> (ParameterWindow::*command)();
    } buttons[] = {
        {"readdata", ParameterTexts::readRam, 1080, &ParameterWindow::readRam},
        {"writedata", ParameterTexts::writeRam, 2040, &ParameterWindow::writeRam},
        {"EEProm", ParameterTexts::writeEeprom, 3000, &ParameterWindow::writeEeprom},
        {"reset", ParameterTexts::resetDriver, 4080, &ParameterWindow::resetDriver},
    };
    for (const auto &entry : buttons) {
        auto *button = new QPushButton(entry.text, this);
        button->setObjectName(QLatin1String(entry.name));
        button->setAccessibleName(entry.text);
        button->setGeometry(twipsRect(6600, entry.top, 2055, 735));
        // The member-function pointer is copied into the lambda. The returned task is discarded;
        // the coroutine goes on by itself.
        connect(button, &QPushButton::clicked, this, [this, command = entry.command] { (this->*command)(); });
        m_buttons << button;
    }
}

// Numbers start at 1, as given in buildControls; 0, or a number past the last action, gives null.
// The separator and the compare action come after the four buttons, so 5 and 6 also return
// actions.
QAction *ParameterWindow::toolbarButton(int number) const
{
    const QList<QAction *> actions = m_toolbar->actions();
    return number >= 1 && number <= actions.size() ? actions[number - 1] : nullptr;
}

void ParameterWindow::applyColumnWidths()
{
    for (int column = 0; column < 4; ++column)
        m_grid->setColumnWidth(column, twips(gridColumnTwips[column]));
}

void ParameterWindow::fillGrid()
{
    // Appends after the rows already in the table, so clearGrid must run first when the set is
    // replaced. QList::value gives an empty name past the end of the names. Range and default
    // always come from the parameter set.
    for (int row = 0; row < parameterCount; ++row) {
        const ParameterInfo &parameter = parameterSet()[row];
        m_table->addRow(m_paramName.value(row), m_paramValue[row], parameter.rangeText, parameter.defaultValue);
    }
    m_table->refresh();
    applyColumnWidths();
}

void ParameterWindow::clearGrid()
{
    // Does nothing until data counts as loaded. It relies on the last parameterCount rows being
    // the ones fillGrid added.
    if (!m_dataLoaded)
        return;
    m_table->deleteLastRows(parameterCount);
    m_table->refresh();
    applyColumnWidths();
}

void ParameterWindow::setLabelText(const QString &text)
{
    m_label->setText(text);
    m_label->adjustSize();
}

void ParameterWindow::declareActions()
{
    // One command at a time; a close waits for the running one (the window's
    // table and the drive's answers are still needed).
    const struct {
        Action action;
        const char *name;
    } actions[] = {
        {ReadRam, "Read RAM"},           {WriteRam, "Write RAM"},      {WriteEeprom, "Write EEprom"},
        {ResetDriver, "Reset Driver"},   {OpenFile, "Read From Disk"}, {SaveFile, "Save To Disk"},
        {CompareWithDrive, "Compare with drive"}, {WriteDifferences, "Write differences"},
        {TakeDriveValues, "Take drive values"}, {ShowBundleParameters, "Open support bundle"},
    };
    for (const auto &entry : actions) {
        ActivityGate::ActionRule rule;
        rule.name = QLatin1String(entry.name);
        rule.close = ActivityGate::CloseWhile::Defer;
        rule.otherwise = ActivityGate::Meanwhile::Refuse;
        // Files and the grid need no drive.
        rule.drive = entry.action != OpenFile && entry.action != SaveFile && entry.action != TakeDriveValues
            && entry.action != ShowBundleParameters;
        m_gate->declare(entry.action, rule);
    }
    // Beside another drive window (toolbar button 2) its commands wait for
    // the other window's operations, and theirs for its own.
    m_gate->setDriveHold(&m_link.hold());
    // Same order as the buttons array in buildControls, so each button is bound to its own
    // command.
    const Action buttonActions[] = {ReadRam, WriteRam, WriteEeprom, ResetDriver};
    for (int i = 0; i < m_buttons.size(); ++i)
        m_gate->bind(m_buttons[i], buttonActions[i]);
    // Runs once a close has gone through: the grid is emptied and nothing counts as loaded.
    m_gate->setOnClosed([this] {
        clearGrid();
        m_dataLoaded = false;
        // Shown beside another drive window, the mark is that window's.
        if (!property(leavesDriveWindowMarkProperty).toBool())
            m_appState.childOpen = false;
    });
}

bool ParameterWindow::isBusy() const
{
    // True while any gated command runs.
    return m_gate->anyRunning();
}

void ParameterWindow::disableWhileRunning()
{
    const ProgramFocusMove programMove;
    setEnabled(false);
}

void ParameterWindow::enableAgain()
{
    const ProgramFocusMove programMove;
    setEnabled(true);
    // Emitted at the end of each command that disabled the window and still has it.
    emit operationFinished();
}

void ParameterWindow::closeWindow()
{
    // Inside the main window the sub-window frame is what closes; it asks
    // this window first.
    ChildWindowFrame::closeHost(this);
}

void ParameterWindow::closeEvent(QCloseEvent *event)
{
    m_gate->handleClose(event);
}

QCoro::Task<> ParameterWindow::readRam()
{
    QPointer<ParameterWindow> self(this);
    // Waits until the gate is free rather than refusing. A null guard or a window gone in the
    // meantime ends the command with nothing done.
    std::optional<ActivityGate::Guard> guard = co_await m_gate->tryBeginWhenFree(ReadRam);
    if (!self || !guard)
        co_return;
    // Copied to a local so later message calls do not go through this, which may be deleted while
    // a message is shown.
    Messages &messages = m_messages;
    ParameterTransfer transfer(m_link);
    transfer.setOwnPortCloseMessage();
    disableWhileRunning();
    setLabelText(ParameterTexts::reading);
    // The grid is empty while the read runs; fillGrid puts the rows back afterwards.
    clearGrid();

    // The current values go in, so outcome.values holds the rows read with the earlier values
    // wherever a row was not read.
    const auto outcome = co_await transfer.readAllParameters(m_paramValue);
    if (!self)
        co_return;
    m_paramValue = outcome.values;
    m_retryCount = outcome.retryCount;
    fillGrid();
    setLabelText(ParameterTexts::restAfterRead);
    if (outcome.portClosed) {
        // The grid mixes the rows read with those from before: it counts as
        // loaded only if it did before the read.
        const auto rowsRead = std::count(outcome.wasRead.begin(), outcome.wasRead.end(), true);
        co_await messages.show(ParameterTexts::readStoppedByClose.arg(rowsRead).arg(parameterCount),
                               ParameterTexts::portClosedTitle);
        if (self)
            enableAgain();
        co_return;
    }
    // An abandoned read shows no success message, yet it still counts as loaded, with the grid
    // filled from whatever came back.
    if (!outcome.abandoned) {
        co_await messages.show(ParameterTexts::readDone, ParameterTexts::readDoneTitle, MessageIcon::Information);
        if (!self)
            co_return;
    }
    m_dataLoaded = true;
    enableAgain();
}

QCoro::Task<> ParameterWindow::writeRam()
{
    QPointer<ParameterWindow> self(this);
    std::optional<ActivityGate::Guard> guard = co_await m_gate->tryBeginWhenFree(WriteRam);
    if (!self || !guard)
        co_return;
    Messages &messages = m_messages;
    // This refusal comes before the window is disabled, so this path needs no enableAgain.
    if (!m_dataLoaded) {
        co_await messages.show(ParameterTexts::notLoaded, ParameterTexts::prompt, MessageIcon::Information);
        co_return;
    }
    ParameterTransfer transfer(m_link);
    disableWhileRunning();

    // Only a hand-edited file brings such values; refusing them all before
    // the first write keeps the drive from being left half-written.
    const QList<int> unfit = ParameterTransfer::rowsThatDoNotFit(m_paramValue);
    if (!unfit.isEmpty()) {
        QStringList lines;
        for (int row : unfit)
            lines << m_paramName.value(row) + QStringLiteral(" = ") + Numbers::shortestText(m_paramValue[row]);
        co_await messages.show(ParameterTexts::valuesDoNotFit.arg(lines.join(QLatin1Char('\n'))),
                               ParameterTexts::prompt, MessageIcon::Warning);
        if (self)
            enableAgain();
        co_return;
    }

    // Shown before anything is sent to the drive. A window gone by the time it is answered sends
    // nothing.
    co_await messages.show(ParameterTexts::writeNotice, ParameterTexts::prompt, MessageIcon::Information);
    if (!self)
        co_return;
    setLabelText(ParameterTexts::writing);
    transfer.setOwnPortCloseMessage();
    const ParameterTransfer::WriteOutcome written = co_await transfer.writeParameters(m_paramValue);
    if (!self)
        co_return;
    setLabelText(ParameterTexts::restAfterWrite);
    if (written.portClosed) {
        // Nothing more goes out: the one message says what was left undone.
        co_await messages.show(ParameterTexts::writeStoppedByClose.arg(written.rowsDone).arg(parameterCount),
                               ParameterTexts::portClosedTitle);
        if (self)
            enableAgain();
        co_return;
    }
    co_await messages.show(ParameterTexts::writeDone, ParameterTexts::prompt);
    if (!self)
        co_return;
    // The setting is read only now, so a change made during the write counts. The window stays
    // disabled through the comparison.
    if (CompareSettings::checkAfterWriteRam()) {
        co_await compareAndShow();
        if (!self)
            co_return;
    }
    enableAgain();
}

// Asks the drive to store its RAM in EEPROM and keeps the retry count. Only a closed port changes
// the ending message; otherwise eepromDone is shown.
QCoro::Task<> ParameterWindow::writeEeprom()
{
    QPointer<ParameterWindow> self(this);
    std::optional<ActivityGate::Guard> guard = co_await m_gate->tryBeginWhenFree(WriteEeprom);
    if (!self || !guard)
        co_return;
    Messages &messages = m_messages;
    ParameterTransfer transfer(m_link);
    transfer.setOwnPortCloseMessage();
    disableWhileRunning();
    setLabelText(ParameterTexts::savingEeprom);

    const auto outcome = co_await transfer.saveToEeprom();
    if (!self)
        co_return;
    m_retryCount = outcome.retryCount;
    setLabelText(ParameterTexts::restAfterWrite);
    if (outcome.portClosed) {
        co_await messages.show(ParameterTexts::eepromCutByClose, ParameterTexts::portClosedTitle);
        if (self)
            enableAgain();
        co_return;
    }
    co_await messages.show(ParameterTexts::eepromDone, ParameterTexts::eepromDoneTitle);
    if (!self)
        co_return;
    enableAgain();
}

// Writes every default value, then saves to EEPROM. The save runs even when some defaults were not
// written. The done message needs every default written and a save that was not abandoned. The
// grid and m_paramValue are left as they were.
QCoro::Task<> ParameterWindow::resetDriver()
{
    QPointer<ParameterWindow> self(this);
    std::optional<ActivityGate::Guard> guard = co_await m_gate->tryBeginWhenFree(ResetDriver);
    if (!self || !guard)
        co_return;
    Messages &messages = m_messages;
    ParameterTransfer transfer(m_link);
    transfer.setOwnPortCloseMessage();
    disableWhileRunning();
    setLabelText(ParameterTexts::resetting);

    const ParameterTransfer::WriteOutcome written = co_await transfer.writeDefaultParameters();
    if (!self)
        co_return;
    // With the port closed, no EEPROM save is tried, and the message counts the defaults that went
    // out.
    if (written.portClosed) {
        // Nothing more goes out: the one message says what was left undone.
        setLabelText(ParameterTexts::restAfterRead);
        co_await messages.show(ParameterTexts::resetStoppedByClose.arg(written.rowsDone).arg(parameterCount),
                               ParameterTexts::portClosedTitle);
        if (self)
            enableAgain();
        co_return;
    }
    const auto eeprom = co_await transfer.saveToEeprom();
    if (!self)
        co_return;
    m_retryCount = eeprom.retryCount;
    setLabelText(ParameterTexts::restAfterRead);
    if (eeprom.portClosed) {
        co_await messages.show(ParameterTexts::resetSaveCutByClose.arg(parameterCount), ParameterTexts::portClosedTitle);
        if (self)
            enableAgain();
        co_return;
    }
    if (written.allWritten() && !eeprom.abandoned) {
        co_await messages.show(ParameterTexts::resetDone, ParameterTexts::resetDoneTitle);
        if (!self)
            co_return;
    }
    enableAgain();
}

// Buttons 1 and 2 take their own gate action with tryBegin, which refuses at once while another
// command runs. Button 3 goes through writeEeprom, which takes WriteEeprom itself. Button 4 asks
// the frame to close.
QCoro::Task<> ParameterWindow::toolbarClicked(int number)
{
    QPointer<ParameterWindow> self(this);
    Messages &messages = m_messages;
    switch (number) {
    case 1: {
        std::optional<ActivityGate::Guard> guard = m_gate->tryBegin(OpenFile);
        if (!guard)
            co_return;
        co_await openParameterFile();
        if (!self)
            co_return;
        // m_openCount only grows. After the first successful open, any later use of this button,
        // including a cancelled dialog, rebuilds the grid from the current names and values.
        if (m_openCount >= 1) {
            clearGrid();
            fillGrid();
            m_dataLoaded = true;
        }
        break;
    }
    case 2: {
        std::optional<ActivityGate::Guard> guard = m_gate->tryBegin(SaveFile);
        if (!guard)
            co_return;
        // Saving needs loaded data; otherwise the user is told there is nothing to save.
        if (m_dataLoaded)
            co_await saveParameterFile();
        else
            co_await messages.show(ParameterTexts::nothingToSave, ParameterTexts::prompt, MessageIcon::Information);
        break;
    }
    case 3:
        // Storing to EEPROM from the toolbar also needs loaded data, though the Write EEprom
        // button does not check it.
        if (m_dataLoaded)
            co_await writeEeprom();
        else
            co_await messages.show(ParameterTexts::nothingToSave, ParameterTexts::prompt, MessageIcon::Information);
        break;
    case 4:
        closeWindow();
        break;
    default:
        break;
    }
}

bool ParameterWindow::showParameters(const ParameterFileContent &content)
{
    // Runs synchronously, so it takes the gate with tryBegin and returns false while another
    // command runs. The guard is released when the function returns.
    std::optional<ActivityGate::Guard> guard = m_gate->tryBegin(ShowBundleParameters);
    if (!guard)
        return false;
    clearGrid();
    m_paramName = content.names;
    m_paramValue = content.values;
    // Counts as an open, so a later Read From Disk click rebuilds the grid even if its dialog is
    // cancelled.
    ++m_openCount;
    fillGrid();
    m_dataLoaded = true;
    // An open comparison now stands against the bundle's values.
    if (m_compareView) {
        // Only the grid side is replaced. The drive words stay those of the last comparison, so
        // the differences are worked out against the bundle without a new read.
        ParameterComparison comparison = m_compareView->comparison();
        comparison.setValues(m_paramValue);
        m_compareView->setComparison(comparison);
    }
    return true;
}

// Only replaces m_paramName and m_paramValue and counts the open; the caller rebuilds the grid. A
// cancelled dialog (an empty path) or a failed read leaves both unchanged.
QCoro::Task<> ParameterWindow::openParameterFile()
{
    QPointer<ParameterWindow> self(this);
    Messages &messages = m_messages;
    const QString path = co_await m_dialogs.openFile(this, QString(), ParameterTexts::openFilter);
    if (!self || path.isEmpty())
        co_return;
    const ParameterFile::ReadResult result = ParameterFile::read(path);
    if (!result.content) {
        co_await messages.show(ParameterTexts::fileNotOpened.arg(QDir::toNativeSeparators(path), result.error),
                               ParameterTexts::prompt, MessageIcon::Warning);
        co_return;
    }
    m_paramName = result.content->names;
    m_paramValue = result.content->values;
    ++m_openCount;
}

QCoro::Task<> ParameterWindow::saveParameterFile()
{
    QPointer<ParameterWindow> self(this);
    Messages &messages = m_messages;
    const QString path = co_await m_dialogs.saveFile(this, QString(), ParameterTexts::saveFilter);
    if (!self || path.isEmpty())
        co_return;
    // Writes the working set, not the grid's model. The error comes back as text, empty on
    // success.
    const QString error = ParameterFile::write(path, {m_paramName, m_paramValue});
    if (!error.isEmpty())
        co_await messages.show(ParameterTexts::fileNotSaved.arg(QDir::toNativeSeparators(path), error),
                               ParameterTexts::prompt, MessageIcon::Warning);
}
