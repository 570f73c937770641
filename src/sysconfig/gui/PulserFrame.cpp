/*
 * Builds the pulser group's controls and runs its Start and Stop sequences under the window's
 * activity gate. requestStart and requestStop only ask the gate; the gate later calls start or
 * stop with a Guard, and those coroutines write through ConfigExchanges and check after each
 * awaited exchange whether the frame still exists and, in start, whether a Stop cancelled it.
 * m_drive holds what the drive confirmed of the run register. showDriveState turns it into which
 * of the two buttons sharing one place is visible, and running() also counts a Start the gate
 * still runs. When a run-register write gives up, readBack reads the register on the same port
 * session to settle m_drive, and warns when even that read fails.
 */
#include "sysconfig/gui/PulserFrame.h"

#include "link/DriveLink.h"
#include "link/LinkTexts.h"
#include "link/Messages.h"
#include "link/StatusText.h"
#include "shell/AccessibleReadout.h"
#include "shell/SharedPlaceButtons.h"
#include "shell/Twips.h"
#include "sysconfig/ConfigExchanges.h"
#include "sysconfig/PulserValues.h"
#include "sysconfig/SysConfigTexts.h"
#include "sysconfig/gui/EntryBoxEvents.h"
#include "sysconfig/gui/SliderWriter.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>

namespace {
// Reading the run register back after a write gave up: the line is likely
// down, so a few attempts only.
constexpr int readBackAttempts = 3;

// Start and Stop get the same geometry, so they occupy one place and only the one m_places shows
// is visible.
QPushButton *makeButton(const QString &caption, const QString &name, const QColor &colour, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(twipsRect(4680, 1080, 2295, 495));
    // The colour enters the style sheet through its name string: QColor(0, 255, 0) gives
    // "#00ff00", so the rule reads background-color: #00ff00.
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; }").arg(colour.name()));
    return button;
}
} // namespace

// The references to exchanges, gate, status and messages are kept as members, so those objects
// must outlive the frame.
PulserFrame::PulserFrame(ConfigExchanges &exchanges, ActivityGate &gate, Actions actions, StatusText &status,
                         Messages &messages, QWidget *parent)
    : QGroupBox(QStringLiteral("InternalPulser"), parent)
    , m_exchanges(exchanges)
    , m_gate(gate)
    , m_actions(actions)
    , m_status(status)
    , m_messages(messages)
{
    setObjectName(QStringLiteral("Frame1(4)"));
    setGeometry(twipsRect(120, 7200, 7695, 1695));

    m_speed = new QSlider(Qt::Horizontal, this);
    m_speed->setObjectName(QStringLiteral("Slider4"));
    m_speed->setGeometry(twipsRect(120, 240, 7455, 300));
    // The starting value 10 is the range minimum and matches the readout label's initial text
    // "10".
    m_speed->setRange(10, 6000);
    m_speed->setTickInterval(500);
    m_speed->setTickPosition(QSlider::TicksBelow);
    m_speed->setValue(10);
    m_speed->setAccessibleName(QStringLiteral("Speed (\u00D7 0.01 rps)"));

    m_speedLabel = new QLabel(QStringLiteral("10"), this);
    m_speedLabel->setObjectName(QStringLiteral("Label2"));
    m_speedLabel->setGeometry(twipsRect(240, 600, 735, 255));
    m_speedLabel->setAlignment(Qt::AlignCenter);
    m_speedLabel->setFrameShape(QFrame::Box);
    m_speedLabel->setAutoFillBackground(true);
    // The Window colour only paints behind the text because autoFillBackground was turned on
    // above.
    QPalette labelPalette = m_speedLabel->palette();
    labelPalette.setColor(QPalette::Window, QColor(224, 224, 224));
    m_speedLabel->setPalette(labelPalette);
    m_speedLabel->setBuddy(m_speed);
    AccessibleReadout::name(m_speedLabel, tr("Speed (\u00D7 0.01 rps)"));

    auto *unit = new QLabel(QStringLiteral("\u00D7 0.01 rps"), this);
    unit->setObjectName(QStringLiteral("Label1(4)"));
    unit->move(twipsPoint(1080, 630));

    m_bidirectional = new QCheckBox(QStringLiteral("Bidirectional"), this);
    m_bidirectional->setObjectName(QStringLiteral("Check1(0)"));
    m_bidirectional->move(twipsPoint(2040, 615));
    m_bidirectional->setChecked(true);
    m_positive = new QCheckBox(QStringLiteral("Positive"), this);
    m_positive->setObjectName(QStringLiteral("Check1(1)"));
    m_positive->move(twipsPoint(3720, 615));
    m_positive->setChecked(true);

    // Each call makes a caption label and an entry box. The numbers only form the two object
    // names, and the point and rectangle are passed on to twipsPoint and twipsRect.
    m_interval = addBox(6, QStringLiteral("50"), 10, QStringLiteral("Interval:(ms):"), {5115, 645},
                        {6360, 600, 735, 285});
    m_repeats = addBox(5, QStringLiteral("5"), 7, QStringLiteral("Repeats:"), {600, 1200}, {1320, 1200, 735, 285});
    m_distance = addBox(4, QStringLiteral("10"), 6, QStringLiteral("Distance(r):"), {2640, 1200},
                        {3480, 1200, 735, 285});
    // Enter and leaving these boxes do nothing: Start takes their numbers.
    auto *boxEvents = new EntryBoxEvents(this);
    for (QLineEdit *box : {m_interval, m_repeats, m_distance})
        boxEvents->watch(box);
    // Every edit of the distance runs the check. A replacement set by checkDistance raises
    // textChanged again, so the check then runs once more on the replaced text.
    connect(m_distance, &QLineEdit::textChanged, this, [this] { checkDistance(); });

    m_start = makeButton(QStringLiteral("Start"), QStringLiteral("Command4(0)"), QColor(0, 255, 0), this);
    m_stop = makeButton(QStringLiteral("Stop"), QStringLiteral("Command4(1)"), QColor(255, 0, 0), this);
    // Stop starts hidden, matching m_drive's initial Stopped.
    m_stop->hide();
    m_places = new SharedPlaceButtons(m_start, m_stop, this);
    connect(m_start, &QPushButton::clicked, this, &PulserFrame::requestStart);
    connect(m_stop, &QPushButton::clicked, this, &PulserFrame::requestStop);
    gate.bind(m_start, actions.start);
    gate.bind(m_stop, actions.stop);

    // The speed slider writes register 22 by itself under the speed action, separately from Start;
    // start writes 22 again before the run write.
    auto *speedWriter = new SliderWriter(m_speed, 22, exchanges, gate, actions.speed);
    // The readout changes only when a write succeeded, so it shows the value the drive took rather
    // than where the slider sits.
    connect(speedWriter, &SliderWriter::written, m_speedLabel,
            [label = m_speedLabel](int value) { label->setText(QString::number(value)); });
}

// The plain QPoint and QRect are unpacked into twipsPoint and twipsRect, so callers can list each
// box as literal numbers.
QLineEdit *PulserFrame::addBox(int index, const QString &text, int labelIndex, const QString &labelText,
                               QPoint labelAt, QRect boxRect)
{
    auto *label = new QLabel(labelText, this);
    label->setObjectName(QStringLiteral("Label1(%1)").arg(labelIndex));
    label->move(twipsPoint(labelAt.x(), labelAt.y()));
    auto *box = new QLineEdit(text, this);
    box->setObjectName(QStringLiteral("Text4(%1)").arg(index));
    box->setGeometry(twipsRect(boxRect.x(), boxRect.y(), boxRect.width(), boxRect.height()));
    label->setBuddy(box);
    return box;
}

bool PulserFrame::running() const
{
    // Unknown counts as running, and so does any state while the gate still runs Start. For
    // example, Stopped with a Start still writing its parameters yields true.
    return m_drive != DriveState::Stopped || m_gate.isRunning(m_actions.start);
}

// The replacement is put in the box before the message is awaited, so the corrected value is
// already visible while the message shows.
QCoro::Task<> PulserFrame::checkDistance()
{
    const auto replacement = PulserValues::distanceReplacement(m_distance->text());
    // An empty optional means the text is accepted, and nothing changes.
    if (!replacement)
        co_return;
    m_distance->setText(*replacement);
    co_await m_messages.show(SysConfigTexts::distanceMessage, SysConfigTexts::applicationTitle);
}

// Sets m_drive without going through the gate; the load calls it with the run register it read.
void PulserFrame::showRunning(bool running)
{
    m_drive = running ? DriveState::Running : DriveState::Stopped;
    showDriveState();
}

void PulserFrame::showDriveState()
{
    // Only Stopped selects Start, so Running and Unknown both leave Stop visible.
    m_places->show(m_drive == DriveState::Stopped ? m_start : m_stop);
}

void PulserFrame::requestStart()
{
    // The Guard the gate passes is moved into start and held in that coroutine's frame until it
    // ends. Whether Start runs now, waits or is refused follows the rules the window declared.
    m_gate.request(m_actions.start, [this](ActivityGate::Guard guard) { start(std::move(guard)); });
}

void PulserFrame::requestStop()
{
    m_gate.request(m_actions.stop, [this](ActivityGate::Guard guard) { stop(std::move(guard)); });
}

QCoro::Task<> PulserFrame::start(ActivityGate::Guard guard)
{
    // Each resumption after a co_await checks self before touching members, because the frame may
    // have been destroyed while the exchange ran.
    QPointer<PulserFrame> self(this);
    m_status.setText(LinkTexts::busyStatus);
    m_speed->setEnabled(true);
    // Stop is shown before any write, so the user can stop while the parameters are still being
    // sent.
    m_places->show(m_stop);

    // Only the Checked state counts as set. The three texts are handed to PulserValues::take,
    // which produces the numbers written below.
    const PulserValues values = PulserValues::take(m_bidirectional->checkState() == Qt::Checked,
                                                   m_positive->checkState() == Qt::Checked, m_repeats->text(),
                                                   m_distance->text(), m_interval->text());
    // The parameters are written in this order: bidirectional, positive, repeats, distance,
    // interval. Each value becomes a float in the pair, whatever its type in PulserValues.
    const std::pair<int, float> writes[] = {
        {28, values.bidirectional}, {26, values.positive}, {25, values.repeats},
        {24, values.distance},      {27, values.interval},
    };
    ConfigExchanges &exchanges = m_exchanges;
    // Stop clicked meanwhile ends Start after the write that runs; its own write comes last.
    // A write that gave up leaves the run register as it was: the buttons show that.
    for (const auto &[reg, value] : writes) {
        const TransactionResult result = co_await exchanges.run(ConfigExchanges::writeThenWait(reg, value));
        // Destruction, or a cancel by Stop, ends Start here, after the exchange that was running
        // and before the next write.
        if (!self || guard.cancelled())
            co_return;
        if (!result.ok) {
            // A parameter write that gave up restores the buttons from m_drive, which Start has
            // not changed yet. For example, a Stopped drive brings Start back.
            showDriveState();
            co_return;
        }
    }
    // The speed is taken again at each attempt: the slider may move meanwhile.
    QPointer<QSlider> speed(m_speed);
    // last starts at the slider's value now and is refreshed on each call while the slider exists.
    // Once the slider is gone, the last value seen is sent again.
    auto speedNow = [speed, last = float(m_speed->value())]() mutable -> float {
        if (speed)
            last = float(speed->value());
        return last;
    };
    // The initial value equals what speedNow would return at this moment.
    TransactionSpec speedWrite = ConfigExchanges::writeThenWait(22, float(m_speed->value()));
    speedWrite.quantitySource = speedNow;
    const bool speedWritten = (co_await exchanges.run(speedWrite)).ok;
    if (!self || guard.cancelled())
        co_return;
    if (!speedWritten) {
        showDriveState();
        co_return;
    }
    // The session is taken before the run write, so a read-back after a give-up goes to the same
    // port session.
    const quint64 session = exchanges.link().session();
    const TransactionResult run = co_await exchanges.run(ConfigExchanges::writeThenWait(9, 1));
    // Only destruction ends things here. A cancel is looked at after m_drive has been updated, so
    // the outcome of this write is kept.
    if (!self)
        co_return;
    if (!run.ok) {
        // The drive may have taken the 1 and lost only its reply. A Stop
        // waiting behind writes 0 anyway.
        m_drive = DriveState::Unknown;
        // A cancel skips the read-back, and m_drive stays Unknown until the Stop queued behind
        // sets it from its own write.
        if (!guard.cancelled())
            co_await readBack(session);
        co_return;
    }
    // Running is recorded even when cancelled, so running() stays true until Stop's write settles
    // it; the status line is then left to Stop.
    m_drive = DriveState::Running;
    if (guard.cancelled())
        co_return;
    m_status.setText(LinkTexts::doneStatusWindow);
}

// The Guard is held for the whole write but never asked about a cancel, so a Stop always runs
// through to its write.
QCoro::Task<> PulserFrame::stop([[maybe_unused]] ActivityGate::Guard guard)
{
    QPointer<PulserFrame> self(this);
    // The session is captured before any await, for readBack.
    const quint64 session = m_exchanges.link().session();
    m_status.setText(LinkTexts::busyStatus);
    m_speed->setEnabled(true);
    // Start is shown at once, before the write. A write that gives up is corrected by readBack.
    m_places->show(m_start);

    // Writes 0 to the run register, the counterpart of start's final write of 1.
    const TransactionResult result = co_await m_exchanges.run(ConfigExchanges::writeThenWait(9, 0));
    if (!self)
        co_return;
    if (!result.ok) {
        // After a give-up the drive may or may not have taken the 0, so the state is Unknown until
        // readBack decides it.
        m_drive = DriveState::Unknown;
        co_await readBack(session);
        co_return;
    }
    m_drive = DriveState::Stopped;
    m_status.setText(LinkTexts::doneStatusWindow);
}

QCoro::Task<> PulserFrame::readBack(quint64 session)
{
    QPointer<PulserFrame> self(this);
    // A short, quiet read, on the port the write went to only: the give-up of
    // the write has been reported already.
    TransactionSpec read = ConfigExchanges::exchangeWithRetry(3, 9, 1);
    // Only readBackAttempts tries. The give-up text is cleared and the session pinned, so nothing
    // is reported on give-up and no other session is used.
    read.attempts = readBackAttempts;
    read.giveUpText.clear();
    read.session = session;
    const TransactionResult result = co_await m_exchanges.link().transact(std::move(read));
    if (!self)
        co_return;
    if (result.ok)
        m_drive = result.registerWord() != 0 ? DriveState::Running : DriveState::Stopped;
    showDriveState();
    // Only a failed read leaves Unknown. In that case Stop is already shown when the message
    // appears.
    if (m_drive == DriveState::Unknown)
        co_await m_messages.show(SysConfigTexts::pulserMayRun, SysConfigTexts::applicationTitle);
}
