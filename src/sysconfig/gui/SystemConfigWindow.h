#pragma once

#include <QCoroTask>
#include <QWidget>

#include <array>

struct AppState;
class ConfigExchanges;
class DriveLink;
class EntryBoxEvents;
class Messages;
class PulserFrame;
class QCheckBox;
class QLineEdit;
class QRadioButton;
class ResonanceArea;
class StatusText;

// Form3, the system configuration window: loads the drive's motor settings,
// input and protection switches, anti-resonance areas and shows its internal
// pulser; every change the user makes goes to the drive at once.
//
// Closing: a close is refused while a guarded exchange runs (closeAllowed
// false) and announced as possible again when it ends; a close arriving while
// another handler still waits for the drive is carried out when that handler
// is done, so no handler outlives its window's controls.
class SystemConfigWindow : public QWidget {
    Q_OBJECT
public:
    SystemConfigWindow(DriveLink &link, AppState &appState, StatusText &status, Messages &messages,
                       QWidget *parent = nullptr);
    ~SystemConfigWindow() override;

    bool loading() const { return m_loading; }
    bool closeAllowed() const;
    // Handlers still waiting for the drive (the load included).
    int runningHandlers() const;
    quint16 inputFlags() const { return m_inputFlags; }

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildStepperConfig();
    void buildEnableFrame();
    QRadioButton *addOption(const QString &array, int index, const QString &caption, QWidget *frame, int left);
    QCheckBox *addSwitch(const QString &name, const QString &caption, int left, int top, QWidget *frame);

    QCoro::Task<> load();
    QCoro::Task<> numberBoxChanged(QLineEdit *box);
    QCoro::Task<> inputOptionFocused(QRadioButton *option);
    QCoro::Task<> alarmOptionFocused(QRadioButton *option);
    QCoro::Task<> switchClicked(QCheckBox *box);

    enum class CloseDecision { Now, Deferred, Refused };
    CloseDecision decideClose();
    QCoro::Task<> closeAfterPulserCheck();
    void closeApproved();
    void onHandlersDone();
    void onCloseAllowedChanged(bool allowed);

    DriveLink &m_link;
    AppState &m_appState;
    StatusText &m_status;
    Messages &m_messages;
    ConfigExchanges *m_exchanges = nullptr;
    EntryBoxEvents *m_numberBoxEvents = nullptr;

    std::array<QLineEdit *, 10> m_text1 {};                 // Text1(0) ... Text1(9); five are used
    std::array<QRadioButton *, 6> m_option1 {};             // Option1(0), (1), (4), (5)
    std::array<QRadioButton *, 2> m_option2 {};
    std::array<QCheckBox *, 5> m_check2 {};                 // Check2(0), (1), (2), (4)
    QCheckBox *m_check3 = nullptr;
    std::array<ResonanceArea *, 3> m_areas {};
    PulserFrame *m_pulser = nullptr;

    quint16 m_inputFlags = 0;
    bool m_loading = true;
    bool m_closeRefused = false;    // a close was refused; announce when it would succeed
    bool m_closePending = false;    // a close waits for the running handlers
    bool m_closeApproved = false;   // the next close event is carried out
    bool m_pulserCheckShown = false;
};
