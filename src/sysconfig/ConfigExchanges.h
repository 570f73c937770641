#pragma once

#include "link/Transaction.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>

class DriveLink;

// The system configuration window's traffic with the drive and the state that
// guards its closing: closeAllowed (false while a guarded exchange runs) and
// the handlers still waiting for the drive. Every exchange runs 12 attempts
// with the standard reply wait unless stated otherwise; when one gives up the
// window has failed for good.
class ConfigExchanges : public QObject {
    Q_OBJECT
public:
    static constexpr int attempts = 12;
    static constexpr int sliderAttempts = 5;

    // What a final failure does besides the message and failing the window.
    enum class OnGiveUp { AllowClose, LeaveCloseAllowed };

    // Counts a handler from its start until it has done everything it does
    // with the window; a close waits for the last one.
    class Handler {
    public:
        explicit Handler(ConfigExchanges *exchanges);
        Handler(Handler &&other) noexcept;
        Handler(const Handler &) = delete;
        Handler &operator=(const Handler &) = delete;
        Handler &operator=(Handler &&) = delete;
        ~Handler();

    private:
        QPointer<ConfigExchanges> m_exchanges;
    };

    explicit ConfigExchanges(DriveLink &link, QObject *parent = nullptr);

    DriveLink &link() { return m_link; }

    bool closeAllowed() const { return m_closeAllowed; }
    void setCloseAllowed(bool allowed);
    int runningHandlers() const { return m_running; }
    bool failed() const { return m_failed; }

    Handler handlerStarted() { return Handler(this); }

    // Runs one exchange; at a final failure shows the give-up message, fails
    // the window and, unless told otherwise, allows closing it again.
    QCoro::Task<TransactionResult> run(TransactionSpec request, OnGiveUp onGiveUp = OnGiveUp::AllowClose);

    // The requests of the window. A read step waits once more after its
    // success; exchangeWithRetry returns at the first success.
    static TransactionSpec readStep(int reg);
    static TransactionSpec exchangeWithRetry(quint8 function, int reg, float value);
    static TransactionSpec writeThenWait(int reg, float value);
    // A slider's write: the value is taken again at each attempt from
    // valueNow, which the link calls as each attempt begins.
    static TransactionSpec sliderWrite(int reg, float value, std::function<float()> valueNow);

signals:
    void closeAllowedChanged(bool allowed);
    // An exchange gave up: the window is disabled for good.
    void windowFailed();
    void handlersDone();

private:
    DriveLink &m_link;
    bool m_closeAllowed = true;
    bool m_failed = false;
    int m_running = 0;
};
