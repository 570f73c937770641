#pragma once

#include <QCoroTask>
#include <QString>
#include <QVector>
#include <array>
#include <functional>
#include <optional>

class DriveLink;
class Messages;
class StatusText;
struct CurrentLoopGains;
struct TransactionSpec;
struct TuningValues;

// The drive side of current-loop tuning, without widgets: reading the gains,
// writing one, the step test with its capture, automatic tuning and leaving
// test mode. The tuning window runs it on its boxes; the command line runs
// the same exchanges on values it was given.
//
// Boxes 0, 1 and 2 hold Kp, Ki and the test current as the user typed them.
// By default they are plain texts kept here; the window hands its own boxes
// in with setBoxes().
class CurrentLoopDrive {
public:
    static constexpr int kpBox = 0;
    static constexpr int kiBox = 1;
    static constexpr int testCurrentBox = 2;
    static constexpr int attempts = 12;

    struct Boxes {
        std::function<QString(int box)> text;
        std::function<void(int box, float value)> show;
    };

    enum class Outcome { Done, Failed, Stopped };

    struct Capture {
        QVector<float> stepResponse; // amperes, one entry per sample
        float plotSpan = 0;          // half the full view's height, amperes
    };

    struct StartResult {
        Outcome outcome = Outcome::Failed;
        Capture capture;             // set when the outcome is Done
    };

    // The drive side belongs to the port session of its first request: none
    // of its requests goes out after that session has ended.
    CurrentLoopDrive(DriveLink &link, StatusText &status, Messages &messages, TuningValues &values);

    void setBoxes(Boxes boxes) { m_boxes = std::move(boxes); }
    // Asked before each exchange of a step test: true ends it there (the
    // window is closing).
    void setStopCheck(std::function<bool()> stop) { m_stop = std::move(stop); }

    const TuningValues &values() const { return m_values; }
    QString boxText(int box) const;
    void setBoxText(int box, const QString &text);

    // What a box's text becomes before it is used.
    static float kpFromText(const QString &text);
    static float kiFromTextOnStart(const QString &text);
    static float kiFromTextOnEnter(const QString &text);
    static float testCurrentFromText(const QString &text);

    // Reads Kp and Ki into their boxes.
    QCoro::Task<bool> load();
    // Enter in a box: a gain is written to the drive, the test current is
    // only taken.
    QCoro::Task<bool> enter(int box);
    // The same with the text the user typed, taken when Enter was pressed.
    QCoro::Task<bool> enter(int box, QString typed);
    // Start takes the boxes' texts now, not as its writes come to them.
    void takeBoxTexts();
    // Writes Kp, Ki and the test current, runs the step and reads the capture.
    // A port closed meanwhile ends it there with one message (a failure).
    QCoro::Task<StartResult> start();
    // The same on given values instead of the boxes' texts (the boxes show them).
    QCoro::Task<StartResult> start(CurrentLoopGains gains, float testCurrent);
    // Writes Kp and then Ki with the exchanges of an Enter in their boxes, as
    // given (a Ki of 0 stays 0), and shows them.
    QCoro::Task<bool> writeGains(CurrentLoopGains gains);
    // Lets the drive choose its gains and reads them back into the boxes.
    QCoro::Task<> autoTune();
    // Register 2 <- 0: the drive leaves test mode.
    QCoro::Task<bool> endTestMode();

private:
    TransactionSpec windowSpec(quint8 function, float reg, float quantity, bool cableOnGiveUp) const;
    QCoro::Task<bool> exchange(TransactionSpec request);
    QCoro::Task<StartResult> endedBy(StartResult result);
    bool stopRequested() const { return m_stop && m_stop(); }
    void show(int box, float value);

    DriveLink &m_link;
    StatusText &m_status;
    Messages &m_messages;
    TuningValues &m_values;
    Boxes m_boxes;
    std::function<bool()> m_stop;
    std::array<QString, 3> m_ownBoxes;
    // The texts a Start on given values takes instead of the boxes'.
    std::optional<std::array<QString, 3>> m_given;
    mutable std::optional<quint64> m_session; // taken at the first request
    bool m_portClosed = false; // the last exchange ended because the port closed
};
