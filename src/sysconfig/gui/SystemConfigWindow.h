#pragma once

#include "shell/ActivityGate.h"

#include <QCoroTask>
#include <QWidget>

#include <array>

struct AppState;
class ActivityGate;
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
// input and protection switches, anti-resonance areas and the pulser's run
// state; every change the user makes goes to the drive at once.
//
// Its activity gate decides what runs: changes run side by side (the line
// queues their exchanges) once the load has ended; a close is refused while a
// guarded exchange runs (the load, a direction write, the pulser's Start or
// Stop: closeAllowed false) and announced as possible again when it ends; a
// close during another change is carried out once that change is done, so no
// handler outlives its window's controls. Whatever path changes a switch
// (mouse, keyboard, assistive technology), the change is written.
class SystemConfigWindow : public QWidget {
    Q_OBJECT
public:
    SystemConfigWindow(DriveLink &link, AppState &appState, StatusText &status, Messages &messages,
                       QWidget *parent = nullptr);
    ~SystemConfigWindow() override;

    bool loading() const;
    bool closeAllowed() const;
    // Operations still waiting for the drive (the load included).
    int runningHandlers() const;
    quint16 inputFlags() const { return m_inputFlags; }
    ActivityGate *gate() const { return m_gate; }

    // The window's actions, as its gate knows them; boxes, switches and
    // sliders add their index.
    enum Action {
        Load = 0,
        InputOption = 1,
        AlarmOption = 2,
        PulserStart = 3,
        PulserStop = 4,
        PulserSpeed = 5,
        NumberBox = 10,  // + index of Text1
        Switch = 30,     // + index of Check2; Check3 is Switch + 5
        Slider = 40,     // + 2 x area + row
    };

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildStepperConfig();
    void buildEnableFrame();
    void declareActions();
    QRadioButton *addOption(const QString &array, int index, const QString &caption, QWidget *frame, int left);
    QCheckBox *addSwitch(const QString &name, const QString &caption, int left, int top, QWidget *frame);
    void fail();

    QCoro::Task<> load();
    // The port closed while the window loaded: the one message about it.
    QCoro::Task<> reportLoadCutByClose(int readsDone);
    void numberBoxChanged(QLineEdit *box);
    QCoro::Task<> writeNumberBox(QLineEdit *box, QString typed, ActivityGate::Guard guard);
    void optionChosen(QRadioButton *option);
    QCoro::Task<> writeInputOption(QRadioButton *option, ActivityGate::Guard guard);
    QCoro::Task<> writeAlarmOption(QRadioButton *option, ActivityGate::Guard guard);
    void switchChanged(QCheckBox *box);
    QCoro::Task<> writeSwitch(QCheckBox *box, ActivityGate::Guard guard);
    QCoro::Task<> pulserCheck();

    DriveLink &m_link;
    AppState &m_appState;
    StatusText &m_status;
    Messages &m_messages;
    ActivityGate *m_gate = nullptr;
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
};
