/*
 * Builds the system-configuration window, fills it from the drive in one gated load, and turns
 * each user change into a register write through the activity gate. declareActions gives every
 * control an action with its rules against the load and against itself. Handlers such as
 * numberBoxChanged, optionChosen and switchChanged only ask the gate, which later runs the
 * matching write coroutine with a Guard. The window starts disabled. load reads the number boxes,
 * input flags, resonance rows, switches and finally the pulser run register, all in one port
 * session, then enables the window. fail and the gate's close hooks end its use, and the app-state
 * flags set by the load are cleared when it closes.
 */
#include "sysconfig/gui/SystemConfigWindow.h"

#include "link/DriveLink.h"
#include "link/LinkTexts.h"
#include "link/Messages.h"
#include "link/StatusText.h"
#include "shell/ActivityGate.h"
#include "shell/AppState.h"
#include "shell/DocumentedFonts.h"
#include "shell/ProgramFocusMove.h"
#include "shell/Twips.h"
#include "sysconfig/ConfigExchanges.h"
#include "sysconfig/InputFlags.h"
#include "sysconfig/NumberBoxRules.h"
#include "sysconfig/SysConfigTexts.h"
#include "sysconfig/gui/EntryBoxEvents.h"
#include "sysconfig/gui/PulserFrame.h"
#include "sysconfig/gui/ResonanceArea.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include <algorithm>

namespace {
// Frame captions are bold, the controls in them plain.
void styleFrame(QGroupBox *frame)
{
    // The frame gets the bold font and its direct children the plain one. Nested group boxes go
    // through the recursion, so their captions are bold too.
    frame->setFont(DocumentedFonts::sansSerif(8.25, true));
    // Only direct children are visited here; controls inside a nested frame get their font from
    // the recursive call.
    for (QWidget *child : frame->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (auto *inner = qobject_cast<QGroupBox *>(child))
            styleFrame(inner);
        else
            child->setFont(DocumentedFonts::sansSerif(8.25));
    }
}

QGroupBox *makeFrame(const QString &name, const QString &caption, QRect twipsGeometry, QWidget *parent)
{
    auto *frame = new QGroupBox(caption, parent);
    frame->setObjectName(name);
    frame->setGeometry(twipsRect(twipsGeometry.x(), twipsGeometry.y(), twipsGeometry.width(),
                                 twipsGeometry.height()));
    return frame;
}

// A focus the user gave: by mouse or keyboard, not the window becoming
// active again (after a message box, for instance).
bool usersFocus(Qt::FocusReason reason)
{
    // Window reactivation and popups are excluded, so returning from a message box does not count
    // as choosing the focused option.
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

// The registers of the load's read step, in order; the five switches follow.
constexpr int readStepRegisters[] = {31, 32, 153, 78, 79, 64, 65, 68, 69, 72, 73, 255, 80};
// Registers of m_check2 positions 1, 2, Option2's pair, position 4 and position 0, read in that
// order.
constexpr int switchRegisters[] = {149, 150, 151, 152, 148};
// The pulser's run register: read last, so the window shows a pulser that runs.
constexpr int pulserRunRegister = 9;
} // namespace

SystemConfigWindow::SystemConfigWindow(DriveLink &link, AppState &appState, StatusText &status, Messages &messages,
                                       QWidget *parent)
    : QWidget(parent)
    , m_link(link)
    , m_appState(appState)
    , m_status(status)
    , m_messages(messages)
    , m_gate(new ActivityGate(this))
    , m_exchanges(new ConfigExchanges(link, this))
    , m_numberBoxEvents(new EntryBoxEvents(this))
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(SysConfigTexts::windowTitle);
    setFixedSize(twipsSize(7920, 8910));
    setFont(DocumentedFonts::sansSerif(9.75));

    buildStepperConfig();
    buildEnableFrame();
    // Each area takes two consecutive actions: area i uses Slider + 2i and Slider + 2i + 1. For
    // example, area 2 uses Slider + 4 and Slider + 5, within the six slider actions declared.
    for (int i = 0; i < 3; ++i)
        m_areas[i] = new ResonanceArea(ResonanceArea::areas()[i], *m_exchanges, *m_gate, Slider + 2 * i, this);
    m_pulser = new PulserFrame(*m_exchanges, *m_gate, {PulserStart, PulserStop, PulserSpeed}, m_status, m_messages,
                               this);
    // Styling runs after every frame has been built, so all their children exist; the areas and
    // the pulser are direct-child group boxes as well.
    for (QGroupBox *frame : findChildren<QGroupBox *>(Qt::FindDirectChildrenOnly))
        styleFrame(frame);
    // The Option2 font is set after styleFrame, which would otherwise have replaced it with the
    // plain font.
    for (QRadioButton *option : m_option2)
        option->setFont(DocumentedFonts::songTi(9.75));
    // Declared before load, which begins by asking the gate for the Load action.
    declareActions();

    connect(m_exchanges, &ConfigExchanges::windowFailed, this, &SystemConfigWindow::fail);
    connect(m_numberBoxEvents, &EntryBoxEvents::enterPressed, this, &SystemConfigWindow::numberBoxChanged);
    connect(m_numberBoxEvents, &EntryBoxEvents::left, this, &SystemConfigWindow::numberBoxChanged);

    // The window cannot be used until the load has filled it.
    setEnabled(false);
    // load runs up to its first suspension before the constructor returns.
    load();
}

SystemConfigWindow::~SystemConfigWindow() = default;

void SystemConfigWindow::declareActions()
{
    using Gate = ActivityGate;
    // Changes run side by side once the load has ended; only the pulser's
    // Start and Stop, and a second write of the same box, wait their turn.
    const auto change = [](const QString &name, Gate::CloseWhile close) {
        // Every action runs alongside the others unless told otherwise, and is refused while the
        // load runs.
        Gate::ActionRule rule;
        rule.name = name;
        rule.close = close;
        rule.otherwise = Gate::Meanwhile::Run;
        rule.whileRunning[Load] = Gate::Meanwhile::Refuse;
        return rule;
    };
    Gate::ActionRule load = change(QStringLiteral("load"), Gate::CloseWhile::Refuse);
    load.load = true;
    m_gate->declare(Load, load);
    m_gate->declare(InputOption, change(QStringLiteral("DirectionDef"), Gate::CloseWhile::Refuse));
    m_gate->declare(AlarmOption, change(QStringLiteral("Alarm Signal"), Gate::CloseWhile::Defer));

    Gate::ActionRule start = change(QStringLiteral("pulser Start"), Gate::CloseWhile::Refuse);
    // A second Start is refused while one runs, and a Start asked during a Stop waits behind it.
    start.whileRunning[PulserStart] = Gate::Meanwhile::Refuse;
    start.whileRunning[PulserStop] = Gate::Meanwhile::Queue;
    m_gate->declare(PulserStart, start);
    // Stop always wins: Start ends after its running write, Stop's write comes last.
    Gate::ActionRule stop = change(QStringLiteral("pulser Stop"), Gate::CloseWhile::Refuse);
    // A Stop cancels a running Start and is refused while another Stop runs.
    stop.mustRun = true;
    stop.whileRunning[PulserStart] = Gate::Meanwhile::Cancel;
    stop.whileRunning[PulserStop] = Gate::Meanwhile::Refuse;
    m_gate->declare(PulserStop, stop);
    m_gate->declare(PulserSpeed, change(QStringLiteral("pulser speed"), Gate::CloseWhile::Defer));

    for (const NumberBoxRule &rule : NumberBoxRules::all()) {
        Gate::ActionRule box = change(rule.label, Gate::CloseWhile::Defer);
        // A second entry in the same box waits behind the first; different boxes still write side
        // by side.
        box.whileRunning[NumberBox + rule.index] = Gate::Meanwhile::Queue;
        m_gate->declare(NumberBox + rule.index, box);
    }
    // Positions 0 to 4 serve m_check2 and index 5 the Pulse Smoother box, as switchChanged
    // computes.
    for (int index = 0; index <= 5; ++index)
        m_gate->declare(Switch + index, change(QStringLiteral("switch %1").arg(index), Gate::CloseWhile::Defer));
    // Six slider actions: three areas with two rows each.
    for (int slider = 0; slider < 6; ++slider)
        m_gate->declare(Slider + slider, change(QStringLiteral("slider %1").arg(slider), Gate::CloseWhile::Defer));

    m_gate->setDriveHold(&m_link.hold());
    // The close is checked against the pulser's running() and can run pulserCheck's warning first.
    m_gate->setBeforeClose([this] { return m_pulser->running(); }, [this] { return pulserCheck(); });
    m_gate->setOnClosed([this] {
        // Clears the flags load set, once the gate reports the window closed.
        m_appState.windowOpen[AppState::SystemConfig] = false;
        m_appState.childOpen = false;
    });
}

bool SystemConfigWindow::loading() const
{
    return m_gate->phase() == ActivityGate::Phase::Loading;
}

bool SystemConfigWindow::closeAllowed() const
{
    // After a failure nothing can be written any more, so closing is allowed.
    if (m_gate->failed())
        return true;
    // Only these four actions block a close. The others were declared to defer while a close is
    // pending.
    for (int guarded : {Load, InputOption, PulserStart, PulserStop}) {
        if (m_gate->isRunning(guarded))
            return false;
    }
    return true;
}

int SystemConfigWindow::runningHandlers() const
{
    return m_gate->runningCount();
}

void SystemConfigWindow::fail()
{
    m_gate->fail();
    // Disabling the window can move the focus. While programMove exists, eventFilter does not take
    // such a move as the user choosing an option.
    const ProgramFocusMove programMove;
    setEnabled(false);
}

void SystemConfigWindow::buildStepperConfig()
{
    QGroupBox *stepper = makeFrame(QStringLiteral("Frame1(1)"), QStringLiteral("StepperConfig"),
                                   {120, 120, 7695, 2280}, this);
    struct BoxPlace {
        int index;
        QString initial;
        int top;
    };
    const BoxPlace boxes[] = {
        {9, QStringLiteral("3"), 360},   {8, QStringLiteral("8"), 720},    {5, QStringLiteral("2000"), 1080},
        {0, QStringLiteral("50"), 1440}, {1, QStringLiteral("50"), 1800},
    };
    for (const BoxPlace &place : boxes) {
        // rule is used without a null check, so every index listed in boxes must have a rule.
        const NumberBoxRule *rule = NumberBoxRules::forIndex(place.index);
        auto *label = new QLabel(rule->label, stepper);
        label->setObjectName(QStringLiteral("Text1Label(%1)").arg(place.index));
        label->setGeometry(twipsRect(120, place.top + 30, 1560, 255));
        auto *box = new QLineEdit(place.initial, stepper);
        box->setObjectName(QStringLiteral("Text1(%1)").arg(place.index));
        box->setGeometry(twipsRect(1680, place.top, 855, 285));
        label->setBuddy(box);
        m_numberBoxEvents->watch(box);
        // m_text1 is indexed by rule index, so numberBoxChanged recovers the index from the box's
        // position.
        m_text1[place.index] = box;
    }

    QGroupBox *alarm = makeFrame(QStringLiteral("Frame4"), QStringLiteral("Alarm Signal"),
                                 {2880, 240, 2295, 735}, stepper);
    m_option2[0] = addOption(QStringLiteral("Option2"), 0, QStringLiteral("Low"), alarm, 240);
    m_option2[1] = addOption(QStringLiteral("Option2"), 1, QStringLiteral("High"), alarm, 1200);

    QGroupBox *edge = makeFrame(QStringLiteral("Frame2(0)"), QStringLiteral("ActiveEdge"),
                                {5280, 240, 2295, 735}, stepper);
    m_option1[0] = addOption(QStringLiteral("Option1"), 0, QStringLiteral("Rising"), edge, 240);
    m_option1[1] = addOption(QStringLiteral("Option1"), 1, QStringLiteral("Falling"), edge, 1200);
    {
        // The initial check must not reach toggled and optionChosen, or it would write to the
        // drive.
        const QSignalBlocker quiet(m_option1[1]);
        m_option1[1]->setChecked(true);
    }
    // Nothing enables the active edge: it is shown, not changed.
    edge->setEnabled(false);

    QGroupBox *direction = makeFrame(QStringLiteral("Frame2(2)"), QStringLiteral("DirectionDef"),
                                     {5280, 1200, 2295, 735}, stepper);
    m_option1[4] = addOption(QStringLiteral("Option1"), 4, QStringLiteral("Low"), direction, 240);
    m_option1[5] = addOption(QStringLiteral("Option1"), 5, QStringLiteral("High"), direction, 1200);
    // The blocker lives to the end of the function, covering the setChecked below.
    const QSignalBlocker quiet(m_option1[4]);
    m_option1[4]->setChecked(true);
}

QRadioButton *SystemConfigWindow::addOption(const QString &array, int index, const QString &caption, QWidget *frame,
                                            int left)
{
    auto *option = new QRadioButton(caption, frame);
    option->setObjectName(QStringLiteral("%1(%2)").arg(array).arg(index));
    option->move(twipsPoint(left, 330));
    // The filter lets eventFilter see this button's focus-in.
    option->installEventFilter(this);
    // Chosen without taking the focus (assistive technology): as if it had.
    connect(option, &QRadioButton::toggled, this, [this, option](bool on) {
        if (on && !option->hasFocus())
            optionChosen(option);
    });
    return option;
}

QCheckBox *SystemConfigWindow::addSwitch(const QString &name, const QString &caption, int left, int top,
                                         QWidget *frame)
{
    auto *box = new QCheckBox(caption, frame);
    box->setObjectName(name);
    box->move(twipsPoint(left, top));
    // Any change of the box but the load's (which blocks its signals) is the user's.
    connect(box, &QCheckBox::stateChanged, this, [this, box] { switchChanged(box); });
    return box;
}

void SystemConfigWindow::buildEnableFrame()
{
    QGroupBox *enable = makeFrame(QStringLiteral("Frame3"), QStringLiteral("Enable"), {120, 2520, 7695, 960}, this);
    m_check2[1] = addSwitch(QStringLiteral("Check2(1)"), QStringLiteral("Phase Error Detection"), 240, 300, enable);
    m_check2[0] = addSwitch(QStringLiteral("Check2(0)"), QStringLiteral("ENA Reset"), 2880, 300, enable);
    m_check2[4] = addSwitch(QStringLiteral("Check2(4)"), QStringLiteral("Sensorless Stall Detection"), 4800, 300,
                            enable);
    m_check2[2] = addSwitch(QStringLiteral("Check2(2)"), SysConfigTexts::lowActiveEna, 240, 600, enable);
    m_check3 = addSwitch(QStringLiteral("Check3"), QStringLiteral("Pulse Smoother"), 2880, 600, enable);

    // Until the drive has been read, the switches show neither state; the
    // design's states write nothing.
    for (int index : {1, 2, 4}) {
        const QSignalBlocker quiet(m_check2[index]);
        m_check2[index]->setTristate(true);
        m_check2[index]->setCheckState(Qt::PartiallyChecked);
    }
    const QSignalBlocker quiet(m_check2[0]);
    m_check2[0]->setChecked(true);
}

QCoro::Task<> SystemConfigWindow::load()
{
    QPointer<SystemConfigWindow> self(this);
    // An empty guard ends the load without touching the window.
    std::optional<ActivityGate::Guard> guard = co_await m_gate->beginWhenFree(Load);
    if (!self || !guard)
        co_return;
    ConfigExchanges &exchanges = *m_exchanges;

    move(twipsPoint(3500, 500));
    m_appState.windowOpen[AppState::SystemConfig] = true;
    m_appState.childOpen = true;
    m_status.setText(LinkTexts::busyStatus);

    // Filling the controls writes nothing: their signals are blocked meanwhile.
    const auto settle = [](QCheckBox *box, bool on) {
        const QSignalBlocker quiet(box);
        box->setTristate(false);
        box->setChecked(on);
    };
    const auto choose = [](QRadioButton *option) {
        const QSignalBlocker quiet(option);
        option->setChecked(true);
    };
    // The load belongs to the port session it began in: after a close none
    // of its reads goes out, and one message says how far it got.
    const quint64 session = exchanges.link().session();
    // reportPortClose is turned off because the load reports a close itself, once, with how far it
    // got.
    const auto inSession = [session](TransactionSpec request) {
        request.session = session;
        request.reportPortClose = false;
        return request;
    };
    int readsDone = 0;
    for (int reg : readStepRegisters) {
        const TransactionSpec request = inSession(ConfigExchanges::readStep(reg));
        const TransactionResult result = co_await exchanges.run(request);
        // The close is reported before the ok check so the message comes first, and only if the
        // window still exists.
        if (self && result.portClosed)
            co_await reportLoadCutByClose(readsDone);
        if (!self || !result.ok)
            co_return;
        ++readsDone;
        const quint16 value = result.registerWord();
        switch (reg) {
        // All rules are checked, so one register can fill more than one box.
        case 31: case 32: case 153: case 78: case 79: {
            for (const NumberBoxRule &rule : NumberBoxRules::all()) {
                if (rule.reg == reg)
                    m_text1[rule.index]->setText(NumberBoxRules::shown(rule, value));
            }
            break;
        }
        case 255: {
            // The word is kept because writeInputOption changes one bit and writes the whole word
            // back.
            m_inputFlags = value;
            // Both buttons of a pair change when one is chosen.
            const QSignalBlocker edge0(m_option1[0]), edge1(m_option1[1]), dir4(m_option1[4]), dir5(m_option1[5]);
            (InputFlags::isSet(value, InputFlags::fallingEdgeBit) ? m_option1[1] : m_option1[0])->setChecked(true);
            (InputFlags::isSet(value, InputFlags::directionHighBit) ? m_option1[5] : m_option1[4])->setChecked(true);
            break;
        }
        case 80:
            settle(m_check3, InputFlags::switchOn(value));
            break;
        // The remaining registers 64 to 73 belong to the resonance rows. For example, 68 fills the
        // second area's amplitude row.
        default:
            for (ResonanceArea *area : m_areas) {
                for (auto row : {ResonanceArea::Amplitude, ResonanceArea::Phase}) {
                    if (area->reg(row) == reg)
                        area->showRead(row, value);
                }
            }
            break;
        }
    }

    for (int reg : switchRegisters) {
        const TransactionSpec request = inSession(ConfigExchanges::exchangeWithRetry(3, reg, 1));
        const TransactionResult result = co_await exchanges.run(request);
        if (self && result.portClosed)
            co_await reportLoadCutByClose(readsDone);
        if (!self || !result.ok)
            co_return;
        ++readsDone;
        const bool on = InputFlags::switchOn(result.registerWord());
        switch (reg) {
        case 149: settle(m_check2[1], on); break;
        case 150:
            settle(m_check2[2], on);
            // The caption follows the read state, as writeSwitch does after a write.
            m_check2[2]->setText(on ? SysConfigTexts::highActiveEna : SysConfigTexts::lowActiveEna);
            break;
        case 151: {
            // Both buttons are blocked because checking one unchecks its sibling, which would
            // otherwise raise toggled and a write.
            const QSignalBlocker low(m_option2[0]), high(m_option2[1]);
            choose(on ? m_option2[1] : m_option2[0]);
            break;
        }
        case 152: settle(m_check2[4], on); break;
        case 148: settle(m_check2[0], on); break;
        default: break;
        }
    }

    // A pulser left running (the window closed meanwhile) is shown as running.
    const TransactionSpec pulserRequest = inSession(ConfigExchanges::exchangeWithRetry(3, pulserRunRegister, 1));
    const TransactionResult pulser = co_await exchanges.run(pulserRequest);
    if (self && pulser.portClosed)
        co_await reportLoadCutByClose(readsDone);
    if (!self || !pulser.ok)
        co_return;
    m_pulser->showRunning(InputFlags::switchOn(pulser.registerWord()));

    // The load has ended: the controls it held back are enabled again.
    guard.reset();
    {
        // Enabling and the setFocus below move focus, and programMove keeps eventFilter from
        // taking that as an option choice.
        const ProgramFocusMove programMove;
        setEnabled(true);
        // The focused button is the one m_places shows: Stop when the pulser runs.
        QPushButton *shown = m_pulser->running() ? m_pulser->stopButton() : m_pulser->startButton();
        shown->setFocus();
    }
    m_status.setText(LinkTexts::doneStatusWindow);
}

QCoro::Task<> SystemConfigWindow::reportLoadCutByClose(int readsDone)
{
    // 13 read-step registers, 5 switches and the run register make 19 reads in all.
    constexpr int loadReads = int(std::size(readStepRegisters) + std::size(switchRegisters)) + 1;
    co_await m_messages.show(SysConfigTexts::loadCutByClose.arg(readsDone).arg(loadReads), SysConfigTexts::portClosedTitle);
}

void SystemConfigWindow::numberBoxChanged(QLineEdit *box)
{
    const int index = int(std::find(m_text1.begin(), m_text1.end(), box) - m_text1.begin());
    // When forIndex has no rule for the computed index, the box is not a number box and nothing is
    // written.
    if (!NumberBoxRules::forIndex(index))
        return;
    // A queued entry writes what was typed, not what the box shows when its
    // turn comes (the read-back of the entry before it, for instance).
    const QString typed = box->text();
    // Each box has its own action, so per declareActions a second entry waits behind the first.
    m_gate->request(NumberBox + index, [this, box, typed](ActivityGate::Guard guard) {
        writeNumberBox(box, typed, std::move(guard));
    });
}

QCoro::Task<> SystemConfigWindow::writeNumberBox(QLineEdit *box, QString typed,
                                                 [[maybe_unused]] ActivityGate::Guard guard)
{
    const int index = int(std::find(m_text1.begin(), m_text1.end(), box) - m_text1.begin());
    const NumberBoxRule *rule = NumberBoxRules::forIndex(index);
    QPointer<SystemConfigWindow> self(this);
    ConfigExchanges &exchanges = *m_exchanges;

    // A replacement is shown with its message before the write, and the replaced value is what
    // gets written.
    const NumberBoxChange change = NumberBoxRules::change(*rule, typed);
    if (change.replacement) {
        box->setText(*change.replacement);
        co_await m_messages.show(rule->message, rule->title);
        if (!self)
            co_return;
    }
    const TransactionResult written = co_await exchanges.run(ConfigExchanges::writeThenWait(rule->reg,
                                                                                            change.written));
    // A failed write, or a rule without read-back, leaves the box as typed or replaced.
    if (!self || !written.ok || !rule->readBack)
        co_return;
    const TransactionResult read = co_await exchanges.run(ConfigExchanges::readStep(rule->reg));
    if (!self || !read.ok)
        co_return;
    // The box ends showing what the drive holds, as NumberBoxRules::shown formats it.
    box->setText(NumberBoxRules::shown(*rule, read.registerWord()));
}

bool SystemConfigWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Only focus the user gave, and none caused by a program focus move, counts as choosing an
    // option.
    if (event->type() == QEvent::FocusIn && usersFocus(static_cast<QFocusEvent *>(event)->reason())
        && !ProgramFocusMove::active()) {
        if (auto *option = qobject_cast<QRadioButton *>(watched))
            optionChosen(option);
    }
    return QWidget::eventFilter(watched, event);
}

void SystemConfigWindow::optionChosen(QRadioButton *option)
{
    // Option1 buttons change the input-flags word; Option2 buttons the alarm register.
    if (std::find(m_option1.begin(), m_option1.end(), option) != m_option1.end()) {
        m_gate->request(InputOption,
                        [this, option](ActivityGate::Guard guard) { writeInputOption(option, std::move(guard)); });
    } else if (std::find(m_option2.begin(), m_option2.end(), option) != m_option2.end()) {
        m_gate->request(AlarmOption,
                        [this, option](ActivityGate::Guard guard) { writeAlarmOption(option, std::move(guard)); });
    }
}

QCoro::Task<> SystemConfigWindow::writeInputOption(QRadioButton *option, [[maybe_unused]] ActivityGate::Guard guard)
{
    ConfigExchanges &exchanges = *m_exchanges;
    m_status.setText(LinkTexts::busyStatus);

    const auto index = std::find(m_option1.begin(), m_option1.end(), option) - m_option1.begin();
    // Positions 0 and 1 are the edge pair and 4 and 5 the direction pair. Falling (1) and High (5)
    // set their bit. For example, choosing position 5 sets directionHighBit and writes the whole
    // word to 255.
    const quint16 bit = index <= 1 ? InputFlags::fallingEdgeBit : InputFlags::directionHighBit;
    const bool set = index == 1 || index == 5;
    // m_inputFlags is updated before the write, so the next choice builds on it whatever this
    // write's outcome.
    m_inputFlags = InputFlags::with(m_inputFlags, bit, set);

    TransactionSpec request = ConfigExchanges::writeThenWait(255, m_inputFlags);
    request.doneStatus = LinkTexts::doneStatusWindow;
    co_await exchanges.run(request);
}

QCoro::Task<> SystemConfigWindow::writeAlarmOption(QRadioButton *option, [[maybe_unused]] ActivityGate::Guard guard)
{
    // High writes 1 and Low writes 0.
    co_await m_exchanges->run(ConfigExchanges::exchangeWithRetry(6, 151, option == m_option2[1] ? 1 : 0));
}

void SystemConfigWindow::switchChanged(QCheckBox *box)
{
    // The Pulse Smoother box maps to switch action 5, and the m_check2 boxes to their position.
    const int index = box == m_check3 ? 5 : int(std::find(m_check2.begin(), m_check2.end(), box) - m_check2.begin());
    const auto answer = m_gate->request(Switch + index,
                                        [this, box](ActivityGate::Guard guard) { writeSwitch(box, std::move(guard)); });
    if (answer == ActivityGate::Answer::Refused) {
        // Nothing may be written now (the window failed or closes): the box shows what it showed.
        const QSignalBlocker quiet(box);
        // Restores the state before the click: a box just turned Checked goes back to Unchecked,
        // with signals blocked so this does not request again.
        box->setCheckState(box->checkState() == Qt::Unchecked ? Qt::Checked : Qt::Unchecked);
    }
}

QCoro::Task<> SystemConfigWindow::writeSwitch(QCheckBox *box, [[maybe_unused]] ActivityGate::Guard guard)
{
    QPointer<SystemConfigWindow> self(this);
    // Partially checked counts as on.
    const bool on = box->checkState() != Qt::Unchecked;
    const float value = on ? 1 : 0;
    if (box == m_check3) {
        co_await m_exchanges->run(ConfigExchanges::exchangeWithRetry(6, 80, value));
        co_return;
    }
    const int index = int(std::find(m_check2.begin(), m_check2.end(), box) - m_check2.begin());
    // Registers by m_check2 position, matching the load's reads: 148 for position 0, 149 for 1,
    // 150 for 2 and 152 for 4.
    const int registers[] = {148, 149, 150, 0, 152};
    const int reg = registers[index];
    // The low caption is shown before writing 0. The high caption is shown only after writing 1,
    // and only if the window still exists.
    if (index == 2 && !on)
        box->setText(SysConfigTexts::lowActiveEna);
    co_await m_exchanges->run(ConfigExchanges::exchangeWithRetry(6, reg, value));
    if (self && index == 2 && on)
        box->setText(SysConfigTexts::highActiveEna);
}

QCoro::Task<> SystemConfigWindow::pulserCheck()
{
    // Before the close is decided: a running pulser is named, and the close goes on.
    if (m_pulser->running())
        co_await m_messages.show(SysConfigTexts::closePulserFirst, SysConfigTexts::applicationTitle);
}

void SystemConfigWindow::closeEvent(QCloseEvent *event)
{
    // The gate decides whether the close goes ahead, waits or is refused.
    m_gate->handleClose(event);
}
