#pragma once

#include "DriveModel.h"
#include "PreciseAlarm.h"
#include "PseudoTerminal.h"
#include "ReplyLine.h"
#include "ReplyRecord.h"
#include "RtuSlave.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <deque>

class QSocketNotifier;
struct ReplyPlan;

// The simulated drive served on a pseudo-terminal, in the event loop of the
// thread that creates it. Request bytes are read as they come; reply bytes go
// out at the instants a real 38400 bit/s line would deliver them.
class SimulatedDrive : public QObject {
    Q_OBJECT
public:
    explicit SimulatedDrive(QObject *parent = nullptr);
    ~SimulatedDrive() override;

    // Creates the pseudo-terminal; with a link path, also a symbolic link to
    // it (a stale link is replaced). A running drive is stopped first.
    bool start(const QString &linkPath = {});
    bool isRunning() const { return m_pty.isOpen(); }
    // The path a client opens: the link if one was asked for, else /dev/pts/N.
    QString portPath() const;
    QString errorText() const { return m_errorText; }

    DriveModel &model() { return m_model; }
    RtuSlave &slave() { return m_slave; }

    // Closes the pseudo-terminal as a pulled adapter would: the client's next
    // read fails and the path is gone.
    void vanish();
    void stop();

    // Keeps a record of every request answered from now on: when it ended,
    // its fault, and when each byte of its reply was written; and of bytes
    // dropped without a request framed. Off by default: a long run would keep
    // every reply.
    void setRecording(bool on) { m_recording = on; }
    const QList<ReplyRecord> &records() const { return m_records; }
    void clearRecords() { m_records.clear(); }

signals:
    void vanished();

private:
    qint64 nowUs() const;
    void onReadable();
    void schedule(const ReplyPlan &plan, qint64 requestEndUs);
    void sendDueBytes();
    void armSendTimer(int minimumMs);
    void close();

    DriveModel m_model;
    RtuSlave m_slave{m_model};
    PseudoTerminal m_pty;
    QString m_portPath;
    QString m_errorText;
    QElapsedTimer m_clock;
    QSocketNotifier *m_readNotifier = nullptr;
    PreciseAlarm m_sendTimer;
    QTimer m_vanishTimer;
    ReplyLine m_line;
    struct OutgoingByte {
        ReplyLine::TimedByte timed;
        int record; // index into m_records, -1 when not recording
    };
    std::deque<OutgoingByte> m_outgoing;
    bool m_recording = false;
    QList<ReplyRecord> m_records;
};
