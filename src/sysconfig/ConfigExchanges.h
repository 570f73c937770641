#pragma once

#include "link/Transaction.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>

class DriveLink;

// The system configuration window's traffic with the drive. Every exchange
// runs 12 attempts with the standard reply wait unless stated otherwise; when
// one gives up the window has failed for good (what runs and what a close does
// meanwhile is the window's activity gate's to decide).
class ConfigExchanges : public QObject {
    Q_OBJECT
public:
    static constexpr int attempts = 12;
    static constexpr int sliderAttempts = 5;

    explicit ConfigExchanges(DriveLink &link, QObject *parent = nullptr);

    DriveLink &link() { return m_link; }
    bool failed() const { return m_failed; }

    // Runs one exchange; at a final failure the link shows the give-up
    // message and the window fails.
    QCoro::Task<TransactionResult> run(TransactionSpec request);

    // The requests of the window. A read step waits once more after its
    // success; exchangeWithRetry returns at the first success.
    static TransactionSpec readStep(int reg);
    static TransactionSpec exchangeWithRetry(quint8 function, int reg, float value);
    static TransactionSpec writeThenWait(int reg, float value);
    // A slider's write: the value is taken again at each attempt from
    // valueNow, which the link calls as each attempt begins.
    static TransactionSpec sliderWrite(int reg, float value, std::function<float()> valueNow);

signals:
    // An exchange gave up: the window is disabled for good.
    void windowFailed();

private:
    DriveLink &m_link;
    bool m_failed = false;
};
