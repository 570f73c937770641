#include "link/DriveLink.h"

#include "link/Clock.h"
#include "link/Crc.h"
#include "link/LinkHealth.h"
#include "link/LinkTexts.h"
#include "link/Messages.h"
#include "link/ModbusException.h"
#include "link/RegisterWord.h"
#include "link/SerialPort.h"
#include "link/StatusText.h"

#include <cmath>

namespace {
constexpr int fixedLineKilo = 38;

quint8 byteAt(const QByteArray &bytes, int index)
{
    return quint8(bytes.at(index));
}

// Bytes that receiveFrame waits for, from the function and rxExpectedLen.
int awaitedBytes(quint8 function, qint16 rxExpectedLen)
{
    if (function == 6)
        return 8;
    switch (rxExpectedLen) {
    case 8: return 7;
    case 26: return 25;
    case 406: return 405;
    default: return 0;
    }
}
} // namespace

DriveLink::DriveLink(SerialPort &port, Clock &clock, Messages &messages, StatusText &status)
    : m_port(port)
    , m_clock(clock)
    , m_messages(messages)
    , m_status(status)
    , m_health(std::make_unique<LinkHealth>(clock))
{
    m_health->followPort(port);
    m_sessionConnection = QObject::connect(&port, &SerialPort::openChanged, &port, [this] { ++m_session; });
    m_arrivalConnection = QObject::connect(&port, &SerialPort::arrived, &port, [this](int buffered) { noteArrival(buffered); });
}

DriveLink::~DriveLink()
{
    QObject::disconnect(m_sessionConnection);
    QObject::disconnect(m_arrivalConnection);
}

void DriveLink::noteArrival(int bytesBuffered)
{
    ReplyArrival &a = m_arrival;
    if (!a.watching || bytesBuffered <= 0)
        return;
    const qint64 now = m_clock.nowUs();
    if (a.firstUs < 0) {
        a.firstUs = now;
        a.firstBytes = bytesBuffered;
    }
    if (a.lastUs < 0 && bytesBuffered >= a.awaited)
        a.lastUs = now;
}

void DriveLink::takeLatency()
{
    const ReplyArrival &a = m_arrival;
    if (a.firstUs < 0 || a.lastUs < 0)
        return;
    // Bytes that came together arrived back to back at the line's speed, the
    // last of them just now: the first of them one byte time per byte
    // earlier. That byte and the request's last byte each spent a byte time
    // on the wire before the drive could answer or the port could hold it.
    const double firstByteStartUs = double(a.firstUs) - a.firstBytes * byteTimeUs;
    const double requestOffWireUs = double(m_requestEndUs) + byteTimeUs;
    m_lastReply.turnaroundUs = qMax<qint64>(0, std::llround(firstByteStartUs - requestOffWireUs));
    m_lastReply.completeUs = a.lastUs - m_requestEndUs;
}

LinkTrace &DriveLink::healthTrace()
{
    return *m_health;
}

void DriveLink::calcCrc(const QByteArray &bytes)
{
    const quint16 crc = crc16Modbus(bytes);
    m_state.crcLo = crcLowByte(crc);
    m_state.crcHi = crcHighByte(crc);
}

QCoro::Task<> DriveLink::waitMs(int ms)
{
    co_await ::waitMs(m_clock, ms);
}

int DriveLink::divisorKilo() const
{
    return m_state.baudKilo > 0 ? m_state.baudKilo : fixedLineKilo;
}

int DriveLink::passWaitMs() const
{
    return m_state.rxExpectedLen / divisorKilo() + 1;
}

int DriveLink::replyWaitMs(ReplyWait wait) const
{
    if (wait.none)
        return 0;
    return m_state.rxExpectedLen * wait.multiplier / divisorKilo() + wait.addMs;
}

int DriveLink::firstLookWaitMs(quint8 function, ReplyWait wait, int fixedMs) const
{
    // The probe documents no wait at all; its first look too waits for the
    // reply's wire time, and its eleven short passes follow as documented.
    const int documented = replyWaitMs(wait);
    // baudKilo drops the remainder, so the wire time comes out a little long: on the safe side.
    const int awaited = awaitedBytes(function, m_state.rxExpectedLen);
    const int wireMs = (awaited * bitsPerByte + divisorKilo() - 1) / divisorKilo();
    const int earliest = wireMs + turnaroundMarginMs - qMax(fixedMs, 0);
    return qMax(documented, earliest);
}

QCoro::Task<bool> DriveLink::sendFrame(quint8 address, quint8 function, float reg, float quantity)
{
    LinkState &s = m_state;
    s.commErrors = 0;
    m_arrival = ReplyArrival {};
    m_port.discardOutput();
    m_port.discardInput();
    s.requestCount = quantity;

    const auto regWord = toRegisterWord(reg);
    const auto quantityWord = toRegisterWord(quantity);
    std::optional<qint16> readLength;
    if (function == 3) {
        const double length = std::nearbyint(2.0 * double(quantity) + 6.0);
        if (length >= -32768.0 && length <= 32767.0)
            readLength = qint16(length);
    }
    if (!regWord || !quantityWord || (function == 3 && !readLength)) {
        // A value the register cannot hold is never put on the line.
        s.commErrors = 1;
        co_return false;
    }

    s.txFrame = QByteArray(6, '\0');
    s.txFrame[0] = char(address);
    s.txFrame[1] = char(function);
    s.txFrame[2] = char(*regWord >> 8);
    s.txFrame[3] = char(*regWord & 0xFF);
    s.txFrame[4] = char(*quantityWord >> 8);
    s.txFrame[5] = char(*quantityWord & 0xFF);
    calcCrc(s.txFrame);
    QByteArray frame = s.txFrame;
    frame.append(char(s.crcLo));
    frame.append(char(s.crcHi));

    switch (function) {
    case 3: s.rxExpectedLen = *readLength; break;
    case 6: s.rxExpectedLen = 8; break;
    case 10: break;
    default:
        co_await m_messages.show(LinkTexts::receiveFaultText, LinkTexts::receiveFaultTitle);
        break;
    }

    tell([&frame](LinkTrace &t) { t.requestSent(frame); });
    // A port closed (and perhaps opened again) mid-frame gets no tail of it.
    const quint64 frameSession = m_session;
    for (qsizetype i = 0; i < frame.size(); ++i) {
        if (m_session != frameSession)
            break;
        m_port.writeByte(quint8(frame[i]));
        if (m_trace)
            m_trace->requestByteWritten(int(i));
        if (i == frame.size() - 1) {
            m_requestEndUs = m_clock.nowUs();
            m_arrival = ReplyArrival {true, awaitedBytes(function, s.rxExpectedLen)};
        }
        co_await waitMs(1);
    }
    co_return true;
}

QCoro::Task<> DriveLink::reportReceiveFault()
{
    co_await m_messages.show(LinkTexts::receiveFaultText, LinkTexts::receiveFaultTitle);
}

QCoro::Task<> DriveLink::receiveFrame(quint8 address, quint8 function)
{
    LinkState &s = m_state;
    const int awaited = awaitedBytes(function, s.rxExpectedLen);
    using Outcome = AttemptReport::Outcome;
    m_lastReply = AttemptReport {};
    m_lastReply.bytesAwaited = awaited;
    // The most telling fault names the attempt: another sender explains a bad
    // count or checksum, and a damaged byte explains a wrong echo.
    const auto rank = [](Outcome outcome) {
        switch (outcome) {
        case Outcome::WrongAddress: return 4;
        case Outcome::Damaged: return 3;
        case Outcome::WrongEcho: return 2;
        case Outcome::Late: return 1;
        default: return 0;
        }
    };
    const auto ended = [this, rank](Outcome outcome) {
        if (rank(outcome) >= rank(m_lastReply.outcome))
            m_lastReply.outcome = outcome;
    };

    for (;;) {
        const int waiting = m_port.bytesWaiting();
        // A port that told of no arrival: the look is the latest they came.
        noteArrival(waiting);
        m_lastReply.bytesWaiting = waiting;
        tell([waiting, awaited](LinkTrace &t) { t.replyLooked(waiting, awaited); });
        if (waiting > awaited) {
            ++s.commErrors; // the bytes stay until the next sendFrame clears them
            ended(Outcome::TooLong);
            m_lastReply.leftInPort = m_port.peekAll();
            co_return;
        }
        if (waiting == awaited) {
            m_lastReply.replyUs = m_clock.nowUs() - m_requestEndUs;
            takeLatency();
            break;
        }
        if (s.commErrors > 10) {
            ++s.commErrors;
            ended(Outcome::Short);
            // A refusal of the drive never completes the awaited reply; it
            // is told apart from noise for the figures and the trace.
            if (waiting > 0) {
                m_lastReply.leftInPort = m_port.peekAll();
                m_lastReply.exceptionCode = ModbusException::codeOf(m_lastReply.leftInPort, address, function);
            }
            co_return;
        }
        ++s.commErrors;
        co_await waitMs(passWaitMs());
    }
    if (s.commErrors > 0)
        ended(Outcome::Late);

    m_arrival.watching = false;
    s.rxFrame = m_port.takeAll();
    tell([&s](LinkTrace &t) { t.replyTaken(s.rxFrame); });
    co_await waitMs(passWaitMs());
    const QByteArray &rx = s.rxFrame;
    const auto addressMatches = [&] {
        return rx.size() >= 2 && byteAt(rx, 1) == function && byteAt(rx, 0) == address;
    };
    // Checksum over the first `covered` bytes, compared with the two after them.
    const auto checksumMatches = [&](int covered) {
        if (covered < 0 || rx.size() < covered + 2)
            return false;
        calcCrc(rx.left(covered));
        return s.crcLo == byteAt(rx, covered) && s.crcHi == byteAt(rx, covered + 1);
    };

    if (function == 3) {
        const int count = int(s.requestCount);
        const int countByte = awaited == 405 ? 144 : 2 * count;
        const bool countOk = (awaited == 7 || awaited == 25 || awaited == 405) && rx.size() >= 3
            && count >= 1 && rx.size() >= 3 + 2 * count && byteAt(rx, 2) == countByte;
        if (countOk) {
            QVector<float> values(count);
            for (int i = 0; i < count; ++i) {
                int v = byteAt(rx, 3 + 2 * i) * 256 + byteAt(rx, 4 + 2 * i);
                if (v > 32767)
                    v -= 65536;
                values[i] = float(v);
            }
            s.rxValues = values;
        } else {
            ++s.commErrors;
            ended(Outcome::Damaged);
        }
        if (!addressMatches()) {
            ++s.commErrors;
            ended(Outcome::WrongAddress);
            co_await reportReceiveFault();
            co_return;
        }
        if (!checksumMatches(s.rxExpectedLen - 3)) {
            ++s.commErrors;
            ended(Outcome::Damaged);
            co_await reportReceiveFault();
        }
    } else if (function == 6) {
        bool echoOk = rx.size() >= 6 && s.txFrame.size() == 6;
        for (int i = 2; echoOk && i <= 5; ++i)
            echoOk = rx.at(i) == s.txFrame.at(i);
        if (!echoOk) {
            ++s.commErrors;
            ended(Outcome::WrongEcho);
        }
        if (!addressMatches()) {
            ++s.commErrors;
            ended(Outcome::WrongAddress);
            co_await reportReceiveFault();
            co_return;
        }
        if (!checksumMatches(6)) {
            ++s.commErrors;
            ended(Outcome::Damaged);
            co_await reportReceiveFault();
        }
    }
}

void DriveLink::traceAttempt(int attempt, bool sent)
{
    // Nothing of an earlier attempt's reply belongs to a request never sent.
    AttemptReport report = sent ? m_lastReply : AttemptReport {};
    report.attempt = attempt;
    report.commErrors = m_state.commErrors;
    if (!sent)
        report.outcome = AttemptReport::Outcome::NotSent;
    tell([&report](LinkTrace &t) { t.attemptEnded(report); });
}

QCoro::Task<TransactionResult> DriveLink::transact(TransactionSpec request)
{
    const quint64 session = request.session.value_or(m_session);
    LineLock::Lease lease = co_await m_line.acquire();
    LinkState &s = m_state;
    RetryBudget ownBudget{qMax(request.attempts, 1) - 1, 0};
    RetryBudget &budget = request.budget ? *request.budget : ownBudget;
    TransactionResult result;
    QByteArray lastSent; // the last request that went out, for the write observer
    const auto tellWriteObserver = [this, &lastSent](bool confirmed) {
        if (m_writeObserver && lastSent.size() == 6)
            m_writeObserver(quint16(quint8(lastSent[2]) << 8 | quint8(lastSent[3])),
                            quint16(quint8(lastSent[4]) << 8 | quint8(lastSent[5])), confirmed);
    };

    for (;;) {
        if (m_session != session)
            break;
        ++result.attempts;
        if (!request.busyStatus.isEmpty())
            m_status.setText(request.busyStatus);
        const float quantity = request.quantitySource ? request.quantitySource() : request.quantity;
        const bool sent = co_await sendFrame(request.address, request.function, request.reg, quantity);
        if (sent) {
            if (request.function == 6)
                lastSent = s.txFrame;
            const int replyWait = firstLookWaitMs(request.function, request.wait, request.fixedBeforeReceiveMs);
            if (replyWait > 0)
                co_await waitMs(replyWait);
            if (request.fixedBeforeReceiveMs > 0)
                co_await waitMs(request.fixedBeforeReceiveMs);
            co_await receiveFrame(request.address, request.function);
            m_lastReply.kind = ExchangeKinds::classify(request.function, m_lastReply.bytesAwaited, request.wait,
                                                       request.fixedBeforeReceiveMs);
            // After a fixed wait for the drive's own work (the EEPROM save,
            // clearing the log) the look came when that time was up, not
            // when the reply did: it gives no reply time.
            if (request.fixedBeforeReceiveMs > 0)
                m_lastReply.replyUs = -1;
            if (request.fixedAfterReceiveMs > 0)
                co_await waitMs(request.fixedAfterReceiveMs);
        }
        result.commErrors = s.commErrors;
        result.rxFrame = s.rxFrame;
        result.rxValues = s.rxValues;
        traceAttempt(result.attempts, sent);
        // A reply taken after the port closed (or from a port opened since)
        // is not this session's.
        if (m_session != session)
            break;

        if (sent && s.commErrors == 0) {
            tellWriteObserver(true);
            if (request.waitAgainOnSuccess)
                co_await waitMs(replyWaitMs(request.successWait.value_or(request.wait)));
            if (!request.doneStatus.isEmpty())
                m_status.setText(request.doneStatus);
            result.ok = true;
            co_return result;
        }
        // A request that cannot be framed would fail the same way every time.
        if (!sent || budget.used >= budget.maxRetries) {
            result.rejected = !sent;
            tell([&result](LinkTrace &t) { t.gaveUp(result.attempts); });
            tellWriteObserver(false);
            if (request.idleOnGiveUp)
                s.linkIdle = true;
            if (!request.giveUpText.isEmpty())
                co_await m_messages.show(request.giveUpText, request.giveUpTitle, request.giveUpIcon);
            co_return result;
        }
        ++budget.used;
    }
    // The port session ended: no further attempt, at most one message.
    result.portClosed = true;
    tell([&result](LinkTrace &t) { t.gaveUp(result.attempts); });
    tellWriteObserver(false);
    if (request.idleOnGiveUp)
        s.linkIdle = true;
    if (request.reportPortClose && !request.giveUpText.isEmpty())
        co_await m_messages.show(request.giveUpText, request.giveUpTitle, request.giveUpIcon);
    co_return result;
}

TransactionSpec DriveLink::sharedRequest(quint8 address, quint8 function, float reg, float quantity)
{
    TransactionSpec request;
    request.address = address;
    request.function = function;
    request.reg = reg;
    request.quantity = quantity;
    request.attempts = 4;
    request.busyStatus = LinkTexts::busyStatus;
    request.doneStatus = LinkTexts::doneStatus;
    request.giveUpText = LinkTexts::comErrorText;
    request.giveUpTitle = LinkTexts::comErrorTitle;
    return request;
}

QCoro::Task<TransactionResult> DriveLink::readRegisters(quint8 address, float reg, float count)
{
    co_return co_await transact(sharedRequest(address, 3, reg, count));
}

QCoro::Task<TransactionResult> DriveLink::writeRegister(quint8 address, float reg, float value)
{
    co_return co_await transact(sharedRequest(address, 6, reg, value));
}
