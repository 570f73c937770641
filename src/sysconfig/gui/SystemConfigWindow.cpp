#include "sysconfig/gui/SystemConfigWindow.h"

#include "link/DriveLink.h"
#include "link/LinkTexts.h"
#include "link/Messages.h"
#include "link/StatusText.h"
#include "shell/AppState.h"
#include "shell/ChildWindowFrame.h"
#include "shell/DocumentedFonts.h"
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

#include <algorithm>

namespace {
// Frame captions are bold, the controls in them plain.
void styleFrame(QGroupBox *frame)
{
    frame->setFont(DocumentedFonts::sansSerif(8.25, true));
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
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

// The registers of the load's read step, in order; the five switches follow.
constexpr int readStepRegisters[] = {31, 32, 153, 78, 79, 64, 65, 68, 69, 72, 73, 255, 80};
constexpr int switchRegisters[] = {149, 150, 151, 152, 148};
} // namespace

SystemConfigWindow::SystemConfigWindow(DriveLink &link, AppState &appState, StatusText &status, Messages &messages,
                                       QWidget *parent)
    : QWidget(parent)
    , m_link(link)
    , m_appState(appState)
    , m_status(status)
    , m_messages(messages)
    , m_exchanges(new ConfigExchanges(link, this))
    , m_numberBoxEvents(new EntryBoxEvents(this))
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(SysConfigTexts::windowTitle);
    setFixedSize(twipsSize(7920, 8910));
    setFont(DocumentedFonts::sansSerif(9.75));

    buildStepperConfig();
    buildEnableFrame();
    for (int i = 0; i < 3; ++i)
        m_areas[i] = new ResonanceArea(ResonanceArea::areas()[i], *m_exchanges, this);
    m_pulser = new PulserFrame(*m_exchanges, m_status, m_messages, this);
    for (QGroupBox *frame : findChildren<QGroupBox *>(Qt::FindDirectChildrenOnly))
        styleFrame(frame);
    for (QRadioButton *option : m_option2)
        option->setFont(DocumentedFonts::songTi(9.75));

    connect(m_exchanges, &ConfigExchanges::windowFailed, this, [this] { setEnabled(false); });
    connect(m_exchanges, &ConfigExchanges::handlersDone, this, &SystemConfigWindow::onHandlersDone);
    connect(m_exchanges, &ConfigExchanges::closeAllowedChanged, this, &SystemConfigWindow::onCloseAllowedChanged);
    connect(m_numberBoxEvents, &EntryBoxEvents::enterPressed, this, [this](QLineEdit *box) { numberBoxChanged(box); });
    connect(m_numberBoxEvents, &EntryBoxEvents::left, this, [this](QLineEdit *box) { numberBoxChanged(box); });

    // The window cannot be used until the load has filled it.
    setEnabled(false);
    load();
}

SystemConfigWindow::~SystemConfigWindow() = default;

bool SystemConfigWindow::closeAllowed() const
{
    return m_exchanges->closeAllowed();
}

int SystemConfigWindow::runningHandlers() const
{
    return m_exchanges->runningHandlers();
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
        const NumberBoxRule *rule = NumberBoxRules::forIndex(place.index);
        auto *label = new QLabel(rule->label, stepper);
        label->setObjectName(QStringLiteral("Text1Label(%1)").arg(place.index));
        label->setGeometry(twipsRect(120, place.top + 30, 1560, 255));
        auto *box = new QLineEdit(place.initial, stepper);
        box->setObjectName(QStringLiteral("Text1(%1)").arg(place.index));
        box->setGeometry(twipsRect(1680, place.top, 855, 285));
        label->setBuddy(box);
        m_numberBoxEvents->watch(box);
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
    m_option1[1]->setChecked(true);
    // Nothing enables the active edge: it is shown, not changed.
    edge->setEnabled(false);

    QGroupBox *direction = makeFrame(QStringLiteral("Frame2(2)"), QStringLiteral("DirectionDef"),
                                     {5280, 1200, 2295, 735}, stepper);
    m_option1[4] = addOption(QStringLiteral("Option1"), 4, QStringLiteral("Low"), direction, 240);
    m_option1[5] = addOption(QStringLiteral("Option1"), 5, QStringLiteral("High"), direction, 1200);
    m_option1[4]->setChecked(true);
}

QRadioButton *SystemConfigWindow::addOption(const QString &array, int index, const QString &caption, QWidget *frame,
                                            int left)
{
    auto *option = new QRadioButton(caption, frame);
    option->setObjectName(QStringLiteral("%1(%2)").arg(array).arg(index));
    option->move(twipsPoint(left, 330));
    option->installEventFilter(this);
    return option;
}

QCheckBox *SystemConfigWindow::addSwitch(const QString &name, const QString &caption, int left, int top,
                                         QWidget *frame)
{
    auto *box = new QCheckBox(caption, frame);
    box->setObjectName(name);
    box->move(twipsPoint(left, top));
    connect(box, &QCheckBox::clicked, this, [this, box] { switchClicked(box); });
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

    // Until the drive has been read, the switches show neither state.
    for (int index : {1, 2, 4}) {
        m_check2[index]->setTristate(true);
        m_check2[index]->setCheckState(Qt::PartiallyChecked);
    }
    m_check2[0]->setChecked(true);
}

QCoro::Task<> SystemConfigWindow::load()
{
    QPointer<SystemConfigWindow> self(this);
    ConfigExchanges &exchanges = *m_exchanges;
    ConfigExchanges::Handler handler = exchanges.handlerStarted();

    move(twipsPoint(3500, 500));
    m_appState.windowOpen[AppState::SystemConfig] = true;
    m_appState.childOpen = true;
    m_status.setText(LinkTexts::busyStatus);
    exchanges.setCloseAllowed(false);

    const auto settle = [](QCheckBox *box, bool on) {
        box->setTristate(false);
        box->setChecked(on);
    };
    for (int reg : readStepRegisters) {
        const TransactionResult result = co_await exchanges.run(ConfigExchanges::readStep(reg));
        if (!self)
            co_return;
        if (!result.ok) {
            m_loading = false;
            co_return;
        }
        const quint16 value = result.registerWord();
        switch (reg) {
        case 31: case 32: case 153: case 78: case 79: {
            for (const NumberBoxRule &rule : NumberBoxRules::all()) {
                if (rule.reg == reg)
                    m_text1[rule.index]->setText(NumberBoxRules::shown(rule, value));
            }
            break;
        }
        case 255:
            m_inputFlags = value;
            (InputFlags::isSet(value, InputFlags::fallingEdgeBit) ? m_option1[1] : m_option1[0])->setChecked(true);
            (InputFlags::isSet(value, InputFlags::directionHighBit) ? m_option1[5] : m_option1[4])->setChecked(true);
            break;
        case 80:
            m_check3->setChecked(InputFlags::switchOn(value));
            break;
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
        const TransactionResult result = co_await exchanges.run(ConfigExchanges::exchangeWithRetry(3, reg, 1));
        if (!self)
            co_return;
        if (!result.ok) {
            m_loading = false;
            co_return;
        }
        const bool on = InputFlags::switchOn(result.registerWord());
        switch (reg) {
        case 149: settle(m_check2[1], on); break;
        case 150:
            settle(m_check2[2], on);
            m_check2[2]->setText(on ? SysConfigTexts::highActiveEna : SysConfigTexts::lowActiveEna);
            break;
        case 151: (on ? m_option2[1] : m_option2[0])->setChecked(true); break;
        case 152: settle(m_check2[4], on); break;
        case 148: settle(m_check2[0], on); break;
        default: break;
        }
    }

    m_pulser->stopButton()->setEnabled(true);
    m_pulser->startButton()->setEnabled(true);
    m_loading = false;
    setEnabled(true);
    m_pulser->startButton()->setFocus();
    exchanges.setCloseAllowed(true);
    m_status.setText(LinkTexts::doneStatusWindow);
}

QCoro::Task<> SystemConfigWindow::numberBoxChanged(QLineEdit *box)
{
    const int index = int(std::find(m_text1.begin(), m_text1.end(), box) - m_text1.begin());
    const NumberBoxRule *rule = NumberBoxRules::forIndex(index);
    if (!rule || !isEnabled())
        co_return;
    QPointer<SystemConfigWindow> self(this);
    ConfigExchanges &exchanges = *m_exchanges;
    ConfigExchanges::Handler handler = exchanges.handlerStarted();

    const NumberBoxChange change = NumberBoxRules::change(*rule, box->text());
    if (change.replacement) {
        box->setText(*change.replacement);
        co_await m_messages.show(rule->message, rule->title);
        if (!self)
            co_return;
    }
    const TransactionResult written = co_await exchanges.run(ConfigExchanges::writeThenWait(rule->reg,
                                                                                            change.written));
    if (!self || !written.ok || !rule->readBack)
        co_return;
    const TransactionResult read = co_await exchanges.run(ConfigExchanges::readStep(rule->reg));
    if (!self || !read.ok)
        co_return;
    box->setText(NumberBoxRules::shown(*rule, read.registerWord()));
}

bool SystemConfigWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn && usersFocus(static_cast<QFocusEvent *>(event)->reason())) {
        auto *option = qobject_cast<QRadioButton *>(watched);
        if (option && std::find(m_option1.begin(), m_option1.end(), option) != m_option1.end())
            inputOptionFocused(option);
        else if (option && std::find(m_option2.begin(), m_option2.end(), option) != m_option2.end())
            alarmOptionFocused(option);
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> SystemConfigWindow::inputOptionFocused(QRadioButton *option)
{
    if (!isEnabled() || m_loading)
        co_return;
    QPointer<SystemConfigWindow> self(this);
    ConfigExchanges &exchanges = *m_exchanges;
    ConfigExchanges::Handler handler = exchanges.handlerStarted();
    m_status.setText(LinkTexts::busyStatus);
    exchanges.setCloseAllowed(false);

    const auto index = std::find(m_option1.begin(), m_option1.end(), option) - m_option1.begin();
    const quint16 bit = index <= 1 ? InputFlags::fallingEdgeBit : InputFlags::directionHighBit;
    const bool set = index == 1 || index == 5;
    m_inputFlags = InputFlags::with(m_inputFlags, bit, set);

    TransactionSpec request = ConfigExchanges::writeThenWait(255, m_inputFlags);
    request.doneStatus = LinkTexts::doneStatusWindow;
    const TransactionResult result = co_await exchanges.run(request);
    if (!self || !result.ok)
        co_return;
    exchanges.setCloseAllowed(true);
}

QCoro::Task<> SystemConfigWindow::alarmOptionFocused(QRadioButton *option)
{
    if (!isEnabled() || m_loading)
        co_return;
    ConfigExchanges::Handler handler = m_exchanges->handlerStarted();
    co_await m_exchanges->run(ConfigExchanges::exchangeWithRetry(6, 151, option == m_option2[1] ? 1 : 0));
}

QCoro::Task<> SystemConfigWindow::switchClicked(QCheckBox *box)
{
    if (!isEnabled() || m_loading)
        co_return;
    QPointer<SystemConfigWindow> self(this);
    ConfigExchanges::Handler handler = m_exchanges->handlerStarted();
    const bool on = box->checkState() != Qt::Unchecked;
    const float value = on ? 1 : 0;
    if (box == m_check3) {
        co_await m_exchanges->run(ConfigExchanges::exchangeWithRetry(6, 80, value));
        co_return;
    }
    const int index = int(std::find(m_check2.begin(), m_check2.end(), box) - m_check2.begin());
    const int registers[] = {148, 149, 150, 0, 152};
    const int reg = registers[index];
    if (index == 2 && !on)
        box->setText(SysConfigTexts::lowActiveEna);
    co_await m_exchanges->run(ConfigExchanges::exchangeWithRetry(6, reg, value));
    if (self && index == 2 && on)
        box->setText(SysConfigTexts::highActiveEna);
}

SystemConfigWindow::CloseDecision SystemConfigWindow::decideClose()
{
    if (!m_exchanges->closeAllowed()) {
        m_closeRefused = true;
        return CloseDecision::Refused;
    }
    if (m_exchanges->runningHandlers() > 0) {
        m_closePending = true;
        return CloseDecision::Deferred;
    }
    return CloseDecision::Now;
}

void SystemConfigWindow::closeEvent(QCloseEvent *event)
{
    if (!m_closeApproved) {
        if (m_pulser->running()) {
            // The pulser check comes first and needs its message closed
            // before the close rule decides.
            event->ignore();
            if (!m_pulserCheckShown)
                closeAfterPulserCheck();
            return;
        }
        if (decideClose() != CloseDecision::Now) {
            event->ignore();
            return;
        }
    }
    m_closeApproved = false;
    m_appState.windowOpen[AppState::SystemConfig] = false;
    m_appState.childOpen = false;
    event->accept();
}

QCoro::Task<> SystemConfigWindow::closeAfterPulserCheck()
{
    QPointer<SystemConfigWindow> self(this);
    m_pulserCheckShown = true;
    co_await m_messages.show(SysConfigTexts::closePulserFirst, SysConfigTexts::applicationTitle);
    if (!self)
        co_return;
    m_pulserCheckShown = false;
    if (decideClose() == CloseDecision::Now)
        closeApproved();
}

void SystemConfigWindow::closeApproved()
{
    m_closeApproved = true;
    // Queued: the decision may come while the close that led to it is
    // still being handled, and a window refuses to close twice at once.
    QMetaObject::invokeMethod(
        this, [this] { ChildWindowFrame::closeHost(this); }, Qt::QueuedConnection);
}

void SystemConfigWindow::onHandlersDone()
{
    if (!m_closePending)
        return;
    m_closePending = false;
    if (m_exchanges->closeAllowed())
        closeApproved();
    else
        m_closeRefused = true;
}

void SystemConfigWindow::onCloseAllowedChanged(bool allowed)
{
    if (!allowed || !m_closeRefused)
        return;
    m_closeRefused = false;
    ChildWindowFrame::announceReadyToClose(this);
}
