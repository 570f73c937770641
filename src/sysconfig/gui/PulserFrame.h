#pragma once

#include <QCoroTask>
#include <QGroupBox>

class ConfigExchanges;
class Messages;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class StatusText;

// The drive's internal pulser: its speed, distance, repeats, interval and
// direction switches, Start and Stop. Nothing of it is read from the drive;
// "Stop" being shown is the window's only record that the pulser runs.
class PulserFrame : public QGroupBox {
    Q_OBJECT
public:
    PulserFrame(ConfigExchanges &exchanges, StatusText &status, Messages &messages, QWidget *parent);

    bool running() const;
    QPushButton *startButton() const { return m_start; }
    QPushButton *stopButton() const { return m_stop; }

    QCoro::Task<> start();
    QCoro::Task<> stop();

private:
    QLineEdit *addBox(int index, const QString &text, int labelIndex, const QString &labelText, QPoint labelAt,
                      QRect boxRect);
    QCoro::Task<> checkDistance();

    ConfigExchanges &m_exchanges;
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
};
