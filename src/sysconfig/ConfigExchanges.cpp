/*
 * Builds the system configuration window's requests and runs them on the link. run records a final
 * failure by setting m_failed and emitting windowFailed. Every builder starts from windowRequest's
 * defaults and changes only the function code, the attempts, the value source, or whether the
 * reply wait repeats after a success.
 */
#include "sysconfig/ConfigExchanges.h"

#include "link/DriveLink.h"
#include "link/LinkTexts.h"

ConfigExchanges::ConfigExchanges(DriveLink &link, QObject *parent)
    : QObject(parent)
    , m_link(link)
{
}

QCoro::Task<TransactionResult> ConfigExchanges::run(TransactionSpec request)
{
    QPointer<ConfigExchanges> self(this);
    TransactionResult result = co_await m_link.transact(std::move(request));
    // A failure that arrives after this object is destroyed changes nothing and emits nothing.
    if (!result.ok && self) {
        m_failed = true;
        emit windowFailed();
    }
    co_return result;
}

namespace {
TransactionSpec windowRequest(quint8 function, int reg, float quantity)
{
    TransactionSpec request;
    // Every request of the window goes to address 1.
    request.address = 1;
    request.function = function;
    request.reg = float(reg);
    request.quantity = quantity;
    request.attempts = ConfigExchanges::attempts;
    request.wait = ReplyWait::standard();
    request.waitAgainOnSuccess = true;
    request.giveUpText = LinkTexts::comErrorText;
    request.giveUpTitle = LinkTexts::comErrorTitle;
    // linkIdle belongs to the current-loop window's exchanges.
    request.idleOnGiveUp = false;
    return request;
}
} // namespace

TransactionSpec ConfigExchanges::readStep(int reg)
{
    // Function 3 with quantity 1 reads the single register reg.
    return windowRequest(3, reg, 1);
}

TransactionSpec ConfigExchanges::exchangeWithRetry(quint8 function, int reg, float value)
{
    TransactionSpec request = windowRequest(function, reg, value);
    // The request returns at its first success, without the extra wait.
    request.waitAgainOnSuccess = false;
    return request;
}

TransactionSpec ConfigExchanges::writeThenWait(int reg, float value)
{
    // Function 6 writes value to reg and keeps the extra wait after success.
    return windowRequest(6, reg, value);
}

TransactionSpec ConfigExchanges::sliderWrite(int reg, float value, std::function<float()> valueNow)
{
    TransactionSpec request = windowRequest(6, reg, value);
    // A slider write gets 5 attempts instead of 12, no extra wait, and a value taken again from
    // valueNow at each attempt.
    request.attempts = sliderAttempts;
    request.waitAgainOnSuccess = false;
    request.quantitySource = std::move(valueNow);
    return request;
}
