#pragma once

#include "link/PortMap.h"

#include <QCoroTask>
#include <QWidget>

class ActivityGate;
class DriveLink;
class Messages;
class QComboBox;
class QLabel;
class QPushButton;

// "Com Config" (Form2): the user chooses the serial port and opens or closes
// it. Opening probes the drive with a one-register read; only a port with a
// drive behind it stays open.
class ComConfigWindow final : public QWidget {
    Q_OBJECT
public:
    ComConfigWindow(DriveLink &link, Messages &messages, const PortMap &ports, QWidget *parent = nullptr);

    int portNumber() const { return m_portNumber; }
    QString portSettings() const { return m_portSettings; }
    // True while a port is being opened and probed; a close waits for the end.
    bool isBusy() const;
    ActivityGate *gate() const { return m_gate; }

    // The window's one action, as its gate knows it: Open or Close.
    enum Action { OpenOrClose };

signals:
    // A drive answered the probe: the drive windows may be opened.
    void driveFound();
    // Why the chosen port gave no drive, in words a user can act on (after
    // the documented message).
    void portProblem(const QString &reason);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void selectPort(int index);
    void selectBaudRate(int index);
    void showDevice();
    void showPortClosed();
    void showPortOpen();
    QCoro::Task<> openOrClosePort();
    QCoro::Task<> openAndProbe();

    DriveLink &m_link;
    Messages &m_messages;
    PortMap m_ports;

    int m_portNumber = 1;
    QString m_portSettings;
    ActivityGate *m_gate = nullptr;

    QComboBox *m_portList;
    QComboBox *m_baudList;
    QLabel *m_device;
    QLabel *m_details;
    QPushButton *m_openPort;
};
