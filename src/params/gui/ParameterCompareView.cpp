/*
 * Shows a ParameterComparison as a modal table. setComparison stores the comparison, then sets the
 * title, the summary above the table and which buttons are enabled, and rebuilds every row. The
 * two action buttons and the check box only emit signals; the check box also stores its choice in
 * CompareSettings first. The parameter window does the work and hands a new comparison back
 * through setComparison. There is one row per parameter, in parameterSet()'s order, with six
 * columns. A row that differs gets a light red background in each of its cells.
 */
#include "params/gui/ParameterCompareView.h"

#include "params/CompareSettings.h"
#include "params/CompareTexts.h"
#include "params/Numbers.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Column order must match the header labels set in the constructor and the texts array in
// fillTable. ColumnCount sizes both the table and that array.
enum Column { NameColumn, RegisterColumn, GridColumn, DriveColumn, DefaultColumn, DifferenceColumn, ColumnCount };

// Painted on every cell of a row the comparison says differs.
const QColor differingBackground(255, 221, 221);

// A value as shown, with the register word behind it where the shown text is
// not the word itself (a scaled value, a fraction): "1.01 (1034)".
QString valueText(float value, std::optional<quint16> word)
{
    // When the shown text equals the word, only one number appears: a value of 500 held as word
    // 500 gives "500". With no word, because the value fits no register, only the shown value
    // appears.
    const QString shown = Numbers::shortestText(value);
    if (!word || shown == QString::number(*word))
        return shown;
    return QStringLiteral("%1 (%2)").arg(shown).arg(*word);
}

// Picks the Difference column's text from checks taken in order of priority. A value that does not
// fit wins over a missing drive reading, which wins over the not-taken and written marks. Only a
// row with none of these and no difference gets an empty cell.
QString differenceText(const ParameterComparison::Row &row, bool differs)
{
    if (!row.word)
        return CompareTexts::doesNotFit;
    if (!row.driveWord)
        return CompareTexts::notRead;
    // The write of this row got no confirmation. If grid and drive still differ, the drive did not
    // take it; if they agree, it is only unconfirmed.
    if (row.notTaken)
        return differs ? CompareTexts::notTaken : CompareTexts::notConfirmed;
    if (row.written)
        return differs ? CompareTexts::differsAfterWriting : CompareTexts::written;
    return differs ? CompareTexts::differs : QString();
}
} // namespace

ParameterCompareView::ParameterCompareView(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("compareView"));
    // Window modal: input to the parent window is blocked while this dialog is shown.
    setWindowModality(Qt::WindowModal);

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("compareSummary"));
    m_summary->setWordWrap(true);

    // The table has one row per parameter from the start. fillTable only replaces the items in
    // these rows and never adds rows.
    m_table = new QTableWidget(parameterCount, ColumnCount, this);
    m_table->setObjectName(QStringLiteral("compareTable"));
    m_table->setAccessibleName(CompareTexts::compareWithDrive);
    m_table->setHorizontalHeaderLabels({CompareTexts::parameterColumn, CompareTexts::registerColumn,
                                        CompareTexts::gridColumn, CompareTexts::driveColumn,
                                        CompareTexts::defaultColumn, CompareTexts::differenceColumn});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    // All 21 rows in view at once.
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->setWordWrap(false);
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_summary->setBuddy(m_table);

    m_checkAfterWriteRam = new QCheckBox(CompareTexts::checkAfterWriteRam, this);
    m_checkAfterWriteRam->setObjectName(QStringLiteral("checkAfterWriteRam"));
    m_checkAfterWriteRam->setChecked(CompareSettings::checkAfterWriteRam());
    // The choice is stored before the window is told, so a later read of CompareSettings sees it.
    // setCheckAfterWriteRam also reaches this lambda, but only when the state actually changes,
    // because setChecked emits toggled only on a change. This keeps the echo between the two
    // controls from looping.
    connect(m_checkAfterWriteRam, &QCheckBox::toggled, this, [this](bool on) {
        CompareSettings::setCheckAfterWriteRam(on);
        emit checkAfterWriteRamToggled(on);
    });

    m_writeDifferences = new QPushButton(CompareTexts::writeDifferences, this);
    m_writeDifferences->setObjectName(QStringLiteral("writeDifferences"));
    // Neither action button becomes the dialog's default when it takes focus, so pressing Enter in
    // the dialog does not start a write or a take.
    m_writeDifferences->setAutoDefault(false);
    connect(m_writeDifferences, &QPushButton::clicked, this, &ParameterCompareView::writeDifferencesClicked);
    m_takeDriveValues = new QPushButton(CompareTexts::takeDriveValues, this);
    m_takeDriveValues->setObjectName(QStringLiteral("takeDriveValues"));
    m_takeDriveValues->setAutoDefault(false);
    connect(m_takeDriveValues, &QPushButton::clicked, this, &ParameterCompareView::takeDriveValuesClicked);
    auto *close = new QPushButton(CompareTexts::close, this);
    close->setObjectName(QStringLiteral("closeCompare"));
    // QDialog::close only hides the dialog. It stays with its parent and keeps its comparison
    // until the next setComparison.
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_writeDifferences);
    buttons->addWidget(m_takeDriveValues);
    buttons->addStretch();
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_summary);
    layout->addWidget(m_table);
    layout->addWidget(m_checkAfterWriteRam);
    layout->addLayout(buttons);
    // The height fits the table's 21 rows at the row height set above, plus 150 pixels for the
    // summary, the check box and the buttons.
    resize(720, 21 * (m_table->fontMetrics().height() + 6) + 150);
}

void ParameterCompareView::setCheckAfterWriteRam(bool on)
{
    m_checkAfterWriteRam->setChecked(on);
}

// Everything shown is derived from this stored copy. The window can read it back through
// comparison(), change it and set it again.
void ParameterCompareView::setComparison(const ParameterComparison &comparison)
{
    m_comparison = comparison;
    const int differing = m_comparison.differenceCount();
    setWindowTitle(CompareTexts::title.arg(differing).arg(parameterCount));
    m_summary->setText(summary());
    // Write differences is enabled only when there is something to write; for example, 0 differing
    // rows out of 21 disables it.
    m_writeDifferences->setEnabled(differing > 0);
    // Only a complete picture of the drive may replace the grid.
    m_takeDriveValues->setEnabled(m_comparison.everyDriveWordKnown());
    fillTable();
}

// Builds one of three kinds of text. While a write, or a write that was not taken, left some drive
// word unread, it reports an incomplete read-back. Otherwise it states agreement or the number of
// differences, worded as "still differ" after a write. When rows were written, it adds how many.
// Rows not taken are named in front in every case.
QString ParameterCompareView::summary() const
{
    const int differing = m_comparison.differenceCount();
    int written = 0;
    for (int row = 0; row < parameterCount; ++row) {
        if (m_comparison.row(row).written)
            ++written;
    }
    // After a write every register is read back.
    const bool readBackComplete = m_comparison.everyDriveWordKnown();
    QStringList notTaken;
    for (int row : m_comparison.rowsNotTaken())
        notTaken << ParameterComparison::rowName(row);
    const QString notTakenText
        = notTaken.isEmpty() ? QString() : CompareTexts::notTakenSummary.arg(notTaken.join(QStringLiteral(", "))) + QLatin1Char(' ');
    // For example, 3 rows written with one drive word still unknown gives readBackIncomplete with
    // 3, and no count of differences.
    if ((written > 0 || !notTaken.isEmpty()) && !readBackComplete)
        return notTakenText + (written == 1 ? CompareTexts::readBackIncompleteOne : CompareTexts::readBackIncomplete.arg(written));
    // For example, 3 rows written, read-back complete and 2 still differing gives writtenSummary
    // with 3 around stillDifferSummary with 2 and 21.
    const bool afterWrite = written > 0 || !notTaken.isEmpty();
    const QString state = differing == 0 ? CompareTexts::agreeSummary
                          : afterWrite   ? CompareTexts::stillDifferSummary.arg(differing).arg(parameterCount)
                                         : CompareTexts::differSummary.arg(differing).arg(parameterCount);
    // The one-row wording takes no count, only the state.
    if (written == 1)
        return notTakenText + CompareTexts::writtenSummaryOne.arg(state);
    return notTakenText + (written > 0 ? CompareTexts::writtenSummary.arg(written).arg(state) : state);
}

// Rebuilds all six cells of every row from the stored comparison, so nothing from an earlier
// comparison stays.
void ParameterCompareView::fillTable()
{
    for (int row = 0; row < parameterCount; ++row) {
        const ParameterInfo &parameter = parameterSet()[row];
        const ParameterComparison::Row &entry = m_comparison.row(row);
        const bool differs = m_comparison.differs(row);
        // The register map names the row; a file or bundle cannot relabel it.
        const QString name = entry.name == parameter.name
                                 ? parameter.name
                                 : CompareTexts::nameBesideSetName.arg(parameter.name, entry.name);
        // The grid column shows entry.value through shownValue, the grid's own rounding. The drive
        // column shows the drive's word through displayValue, and stays empty when that word was
        // not read. The default column always comes from the parameter set.
        const QString texts[ColumnCount] = {
            name,
            QString::number(parameter.reg),
            valueText(parameter.shownValue(entry.value), entry.word),
            entry.driveWord ? valueText(parameter.displayValue(*entry.driveWord), entry.driveWord) : QString(),
            Numbers::shortestText(parameter.defaultValue),
            differenceText(entry, differs),
        };
        for (int column = 0; column < ColumnCount; ++column) {
            auto *item = new QTableWidgetItem(texts[column]);
            // Word wrap is off and columns fit their contents only up to the dialog's width, so
            // the tooltip carries the whole text.
            item->setToolTip(texts[column]);
            if (differs)
                item->setBackground(differingBackground);
            m_table->setItem(row, column, item);
        }
    }
    // Column widths follow the new texts; the last column stretches to the table's edge.
    m_table->resizeColumnsToContents();
}
