#pragma once

#include "shell/ActivityGate.h"

#include <QCoroTask>
#include <QGroupBox>

class ConfigExchanges;
class SharedPlaceButtons;
class Messages;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class StatusText;

// The drive's internal pulser: its speed, distance, repeats, interval and
// direction switches, Start and Stop. Of it only the run register is read
// from the drive (by the window's load). The buttons swap as Start or Stop
// begins; once it has ended they follow what the drive confirmed of its run
// register. Stop always wins and is never dropped: while Start still writes,
// Stop ends it after its running exchange and writes 0 last, also after a
// Start that gave up. When Stop's write gives up, the register is read back;
// where even that fails the window says the pulser may still run and counts
// it as running.
class PulserFrame : public QGroupBox {
    Q_OBJECT
public:
    // The gate's actions of Start, Stop and the speed slider.
    struct Actions {
        ActivityGate::Action start;
        ActivityGate::Action stop;
        ActivityGate::Action speed;
    };

    PulserFrame(ConfigExchanges &exchanges, ActivityGate &gate, Actions actions, StatusText &status,
                Messages &messages, QWidget *parent);

    // The drive's pulser runs or may run (a Start under way counts).
    bool running() const;
    QPushButton *startButton() const { return m_start; }
    QPushButton *stopButton() const { return m_stop; }
    // What the drive said of its pulser when the window loaded.
    void showRunning(bool running);

    void requestStart();
    void requestStop();

private:
    QCoro::Task<> start(ActivityGate::Guard guard);
    QCoro::Task<> stop(ActivityGate::Guard guard);
    QLineEdit *addBox(int index, const QString &text, int labelIndex, const QString &labelText, QPoint labelAt,
                      QRect boxRect);
    QCoro::Task<> checkDistance();
    // What the drive holds in its run register after a write that gave up.
    QCoro::Task<> readBack(quint64 session);
    void showDriveState();

    // The run register as far as the drive confirmed it.
    enum class DriveState { Stopped, Running, Unknown };

    ConfigExchanges &m_exchanges;
    ActivityGate &m_gate;
    Actions m_actions;
    StatusText &m_status;
    Messages &m_messages;
    QSlider *m_speed = nullptr;
    QLabel *m_speedLabel = nullptr;
    QCheckBox *m_bidirectional = nullptr;
    QCheckBox *m_positive = nullptr;
    QLineEdit *m_distance = nullptr;
    QLineEdit *m_repeats = nullptr;
    QLineEdit *m_interval = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_stop = nullptr;
    SharedPlaceButtons *m_places = nullptr;
    DriveState m_drive = DriveState::Stopped;
};
