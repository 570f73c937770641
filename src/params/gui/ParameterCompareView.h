#pragma once

#include "params/ParameterComparison.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

// The parameter window's grid beside what the drive holds, one row per
// parameter, the rows that differ marked and highlighted. Its buttons ask the
// parameter window to write the differences or to take the drive's values;
// the window runs them as its own operations (and disables this view with
// itself meanwhile). Modal to the window, so the grid cannot change under it;
// closing it hides it until the next comparison.
class ParameterCompareView : public QDialog {
    Q_OBJECT
public:
    explicit ParameterCompareView(QWidget *parent);

    void setComparison(const ParameterComparison &comparison);
    const ParameterComparison &comparison() const { return m_comparison; }
    // Follows the same choice made elsewhere (the parameter window's toolbar).
    void setCheckAfterWriteRam(bool on);

signals:
    void writeDifferencesClicked();
    void takeDriveValuesClicked();
    void checkAfterWriteRamToggled(bool on);

private:
    void fillTable();
    QString summary() const;

    ParameterComparison m_comparison;
    QLabel *m_summary = nullptr;
    QTableWidget *m_table = nullptr;
    QCheckBox *m_checkAfterWriteRam = nullptr;
    QPushButton *m_writeDifferences = nullptr;
    QPushButton *m_takeDriveValues = nullptr;
};
