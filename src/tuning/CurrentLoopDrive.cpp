/*
 * Carries the current-loop tuning exchanges with the drive: loading and writing the Kp and Ki
 * gains, the step test with its 200-sample capture, auto-tuning and leaving test mode. Box texts
 * come first from m_given (set by takeBoxTexts() or start(gains, testCurrent)), then from the text
 * callback, then from the class's own strings; show() writes through the show callback or into
 * those strings. Each request built by windowSpec() carries the link session taken at its first
 * call, and exchange() records whether the port closed so that endedBy() can report it once.
 * Values are kept in the shared TuningValues before each write.
 */
#include "tuning/CurrentLoopDrive.h"

#include "link/DriveLink.h"
#include "link/LinkTexts.h"
#include "link/Messages.h"
#include "link/StatusText.h"
#include "params/DriveUnits.h"
#include "params/Numbers.h"
#include "tuning/CurrentLoopGains.h"
#include "tuning/TuningTexts.h"
#include "tuning/TuningValues.h"

namespace {
constexpr quint8 driveAddress = 1;
constexpr float kpRegister = 0;
constexpr float kiRegister = 1;
constexpr float stepTestRegister = 2;
constexpr float testCurrentRegister = 4;
constexpr float firstSampleRegister = 5;
constexpr int captureSamples = 200;
constexpr float autoTuneRegister = 97;
constexpr float maxGain = 65535;
constexpr float maxTestCurrent = 5;
constexpr float emptyPlotSpan = 0.2f;

// Clamps a gain to the register's range: zero or a negative number gives lowest, and anything from
// 65535 up gives 65535.
float gainFromText(const QString &text, float lowest)
{
    const double value = Numbers::leadingNumber(text);
    if (value <= 0)
        return lowest;
    if (value >= maxGain)
        return maxGain;
    return float(value);
}
} // namespace

CurrentLoopDrive::CurrentLoopDrive(DriveLink &link, StatusText &status, Messages &messages, TuningValues &values)
    : m_link(link)
    , m_status(status)
    , m_messages(messages)
    , m_values(values)
{
}

QString CurrentLoopDrive::boxText(int box) const
{
    // The given texts cover only the three boxes; other indexes fall through to the callback or to
    // the own strings.
    if (m_given && box >= 0 && box < int(m_given->size()))
        return (*m_given)[box];
    if (m_boxes.text)
        return m_boxes.text(box);
    return box >= 0 && box < int(m_ownBoxes.size()) ? m_ownBoxes[box] : QString();
}

void CurrentLoopDrive::setBoxText(int box, const QString &text)
{
    // Indexes outside the own boxes are ignored.
    if (box >= 0 && box < int(m_ownBoxes.size()))
        m_ownBoxes[box] = text;
}

void CurrentLoopDrive::show(int box, float value)
{
    if (m_boxes.show)
        m_boxes.show(box, value);
    else
        setBoxText(box, Numbers::shortestText(value));
}

float CurrentLoopDrive::kpFromText(const QString &text)
{
    return gainFromText(text, 1);
}

// On start Ki may be 0, while a Ki typed into its box is raised to at least 1 (kiFromTextOnEnter).
float CurrentLoopDrive::kiFromTextOnStart(const QString &text)
{
    return gainFromText(text, 0);
}

float CurrentLoopDrive::kiFromTextOnEnter(const QString &text)
{
    return gainFromText(text, 1);
}

float CurrentLoopDrive::testCurrentFromText(const QString &text)
{
    // Clamps to the range 0 to 5: typing 7 gives 5 and -1 gives 0.
    const double value = Numbers::leadingNumber(text);
    if (value >= maxTestCurrent)
        return maxTestCurrent;
    if (value <= 0)
        return 0;
    return float(value);
}

TransactionSpec CurrentLoopDrive::windowSpec(quint8 function, float reg, float quantity, bool cableOnGiveUp) const
{
    TransactionSpec request;
    request.address = driveAddress;
    request.function = function;
    request.reg = reg;
    request.quantity = quantity;
    request.attempts = attempts;
    request.wait = ReplyWait::standard();
    request.waitAgainOnSuccess = true;
    // The window sets the status panel itself, once around each of its handlers.
    request.giveUpText = cableOnGiveUp ? LinkTexts::cableText : LinkTexts::comErrorText;
    request.giveUpTitle = cableOnGiveUp ? LinkTexts::cableTitle : LinkTexts::comErrorTitle;
    request.idleOnGiveUp = true;
    // Taken once and then reused, so all requests of this object carry the session that was
    // current at its first request.
    if (!m_session)
        m_session = m_link.session();
    request.session = m_session;
    return request;
}

QCoro::Task<bool> CurrentLoopDrive::exchange(TransactionSpec request)
{
    const TransactionResult result = co_await m_link.transact(std::move(request));
    // Only the latest exchange's port-closed flag is kept; endedBy() reads it.
    m_portClosed = result.portClosed;
    co_return result.ok;
}

QCoro::Task<bool> CurrentLoopDrive::load()
{
    LinkState &state = m_link.state();
    StatusText &status = m_status;
    status.setText(LinkTexts::busyStatus);
    state.linkIdle = false;

    const struct {
        float reg;
        float TuningValues::*value;
        int box;
    } gains[] = {{kpRegister, &TuningValues::currentKp, kpBox}, {kiRegister, &TuningValues::currentKi, kiBox}};
    for (const auto &gain : gains) {
        const TransactionResult result = co_await m_link.transact(windowSpec(3, gain.reg, 1, true));
        // A failed read returns false at once; if the Ki read fails, Kp is already stored and
        // shown.
        if (!result.ok)
            co_return false;
        // The member pointer stores the register word into currentKp or currentKi.
        m_values.*gain.value = float(result.registerWord());
        show(gain.box, m_values.*gain.value);
    }
    status.setText(LinkTexts::doneStatusWindow);
    state.linkIdle = true;
    co_return true;
}

QCoro::Task<bool> CurrentLoopDrive::enter(int box)
{
    co_return co_await enter(box, boxText(box));
}

void CurrentLoopDrive::takeBoxTexts()
{
    // Snapshots the three current texts, so later boxText() calls return these for the three boxes
    // while m_given is set, even if the boxes change.
    m_given = std::array<QString, 3> {boxText(kpBox), boxText(kiBox), boxText(testCurrentBox)};
}

QCoro::Task<bool> CurrentLoopDrive::enter(int box, QString typed)
{
    // The test current is only stored and shown; it reaches the drive at the next start().
    if (box == testCurrentBox) {
        m_values.testCurrent = testCurrentFromText(typed);
        show(box, m_values.testCurrent);
        co_return true;
    }
    const bool kp = box == kpBox;
    float &gain = kp ? m_values.currentKp : m_values.currentKi;
    // The gain is clamped before it is shown, so the box displays the value that is written, not
    // what was typed.
    gain = kp ? kpFromText(typed) : kiFromTextOnEnter(typed);
    show(box, gain);
    co_return co_await exchange(windowSpec(6, kp ? kpRegister : kiRegister, gain, true));
}

QCoro::Task<CurrentLoopDrive::StartResult> CurrentLoopDrive::endedBy(StartResult result)
{
    // An exchange ended by a port close: one message for the whole step test.
    if (m_portClosed)
        co_await m_messages.show(TuningTexts::stepEndedByClose, TuningTexts::portClosedTitle);
    co_return result;
}

QCoro::Task<CurrentLoopDrive::StartResult> CurrentLoopDrive::start()
{
    StartResult result;
    m_status.setText(LinkTexts::busyStatus);
    m_link.state().linkIdle = false;
    // Stopped by a close: nothing failed, so the link's status says it is over.
    const auto stopped = [&] {
        // Checked before the first write and after each exchange, so a close ends the test between
        // steps without a failure message.
        if (!stopRequested())
            return false;
        m_status.setText(LinkTexts::doneStatusWindow);
        m_link.state().linkIdle = true;
        result.outcome = Outcome::Stopped;
        return true;
    };

    // The step test says itself what a port close left undone.
    const auto quiet = [this](quint8 function, float reg, float quantity) {
        TransactionSpec request = windowSpec(function, reg, quantity, false);
        request.reportPortClose = false;
        return request;
    };

    if (stopped())
        co_return result;
    m_values.currentKp = kpFromText(boxText(kpBox));
    show(kpBox, m_values.currentKp);
    // Kp, Ki and the test current are written before the step is triggered, and the capture is
    // read only after the trigger.
    if (!co_await exchange(quiet(6, kpRegister, m_values.currentKp)) || stopped())
        co_return co_await endedBy(result);

    m_values.currentKi = kiFromTextOnStart(boxText(kiBox));
    show(kiBox, m_values.currentKi);
    if (!co_await exchange(quiet(6, kiRegister, m_values.currentKi)) || stopped())
        co_return co_await endedBy(result);

    m_values.testCurrent = testCurrentFromText(boxText(testCurrentBox));
    show(testCurrentBox, m_values.testCurrent);
    // The amplitude is converted to drive units and gets a shorter reply wait than the other
    // writes.
    TransactionSpec amplitude = quiet(6, testCurrentRegister, toDriveUnits(m_values.testCurrent));
    amplitude.wait = ReplyWait::shortPass();
    amplitude.successWait = ReplyWait::standard();
    if (!co_await exchange(amplitude) || stopped())
        co_return co_await endedBy(result);

    // From this request on registers 5-204 read as the capture, whether or
    // not its reply comes back (a request of an ended port session never goes out).
    if (!m_session || *m_session == m_link.session())
        m_link.hold().enterTestMode(m_link.hold().holder(), TuningTexts::windowTitle);
    // Test mode was entered above only while this object's session is still the link's current one
    // or none was taken yet; unlike the gain writes, the trigger is not waited on again after
    // success.
    TransactionSpec run = quiet(6, stepTestRegister, 1);
    run.wait = ReplyWait::longStep();
    run.waitAgainOnSuccess = false;
    if (!co_await exchange(run) || stopped())
        co_return co_await endedBy(result);

    TransactionSpec read = quiet(3, firstSampleRegister, captureSamples);
    read.waitAgainOnSuccess = false;
    const TransactionResult capture = co_await m_link.transact(read);
    m_portClosed = capture.portClosed;
    // A reply passes its checks only with all 200 samples in it.
    if (!capture.ok) {
        if (m_portClosed)
            co_await m_messages.show(TuningTexts::stepEndedByClose, TuningTexts::portClosedTitle);
        // A failed capture without a close returns the result with its outcome unchanged and shows
        // no message.
        co_return result;
    }

    // The plot spans three times the test current, so 1.5 A gives 4.5; a zero test current would
    // give no span, so emptyPlotSpan is used instead.
    result.capture.plotSpan = m_values.testCurrent * 3;
    if (result.capture.plotSpan == 0)
        result.capture.plotSpan = emptyPlotSpan;
    m_values.sampleCount = captureSamples;
    result.capture.stepResponse.resize(captureSamples);
    for (int t = 0; t < captureSamples; ++t)
        result.capture.stepResponse[t] = fromDriveUnits(capture.rxValues[t]);
    result.outcome = Outcome::Done;

    m_status.setText(LinkTexts::doneStatusWindow);
    m_link.state().linkIdle = true;
    co_return result;
}

QCoro::Task<CurrentLoopDrive::StartResult> CurrentLoopDrive::start(CurrentLoopGains gains, float testCurrent)
{
    // Formats the gains as text so that start() takes them through the same clamping as typed
    // boxes; the reset afterwards returns later calls to the boxes.
    m_given = std::array<QString, 3> {Numbers::shortestText(float(gains.kp)), Numbers::shortestText(float(gains.ki)),
                                      Numbers::shortestText(testCurrent)};
    StartResult result = co_await start();
    m_given.reset();
    co_return result;
}

QCoro::Task<bool> CurrentLoopDrive::writeGains(CurrentLoopGains gains)
{
    const struct {
        float reg;
        float value;
        float TuningValues::*kept;
        int box;
    } writes[] = {{kpRegister, float(gains.kp), &TuningValues::currentKp, kpBox},
                  {kiRegister, float(gains.ki), &TuningValues::currentKi, kiBox}};
    for (const auto &write : writes) {
        // Each gain is stored and shown before its write; a failed Kp write returns false without
        // writing Ki.
        m_values.*write.kept = write.value;
        show(write.box, write.value);
        const TransactionSpec request = windowSpec(6, write.reg, write.value, true);
        if (!co_await exchange(request))
            co_return false;
    }
    co_return true;
}

QCoro::Task<> CurrentLoopDrive::autoTune()
{
    // Whatever the write returns, the message is shown, and the gains are read back only after the
    // message's task ends.
    co_await m_link.writeRegister(driveAddress, autoTuneRegister, 1);
    co_await m_messages.show(TuningTexts::autoCloses, TuningTexts::autoClosesTitle);
    // A failed read leaves the gain as it was rather than showing another reply's bytes.
    const TransactionResult kp = co_await m_link.readRegisters(driveAddress, kpRegister, 1);
    if (kp.ok) {
        m_values.currentKp = float(kp.registerWord());
        show(kpBox, m_values.currentKp);
    }
    const TransactionResult ki = co_await m_link.readRegisters(driveAddress, kiRegister, 1);
    if (ki.ok) {
        m_values.currentKi = float(ki.registerWord());
        show(kiBox, m_values.currentKi);
    }
}

QCoro::Task<bool> CurrentLoopDrive::endTestMode()
{
    m_link.state().linkIdle = false;
    TransactionSpec request = windowSpec(6, stepTestRegister, 0, true);
    request.wait = ReplyWait::shortPass();
    request.waitAgainOnSuccess = false;
    const bool ok = co_await exchange(request);
    // Test mode is left only after a confirmed write; linkIdle is restored either way.
    if (ok)
        m_link.hold().leaveTestMode();
    m_link.state().linkIdle = true;
    co_return ok;
}
