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
// from the drive (by the window's load): "Stop" is shown exactly while the
// pulser runs. Stop always wins: while Start still writes, Stop ends it after
// its running exchange and writes 0 last.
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
};
