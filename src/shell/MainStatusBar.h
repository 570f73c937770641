#pragma once

#include <QStatusBar>

#include <array>

class QLabel;
class QTimer;
class RamChanges;
class StatusText;

// StatusBar1: nine panels, left to right "Status:", the link status, two
// empty panels, the maker's company name, "Date:", the date, "Time:", the time.
// Date and time are kept current once a second.
class MainStatusBar final : public QStatusBar {
    Q_OBJECT
public:
    explicit MainStatusBar(StatusText &status, QWidget *parent = nullptr);

    // Panels are numbered 1-9 from the left.
    QLabel *panel(int number) const;

    // A panel of its own, shown while parameters written to the drive's RAM
    // are not stored in its EEPROM; its tooltip names them.
    void followRamChanges(RamChanges &changes);

private:
    static int tallestLineHeight(QLabel *panel);
    void showDateAndTime();

    std::array<QLabel *, 9> m_panels {};
    QTimer *m_clockTimer;
    QLabel *m_eepromPanel = nullptr;
};
