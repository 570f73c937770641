#pragma once

#include <QString>
#include <functional>
#include <memory>

class QSocketNotifier;

// SIGINT, SIGTERM and SIGHUP while a command that changes the drive's
// current loop runs: instead of ending the program with a candidate in the
// drive's RAM and the drive in test mode, the signal asks the command to stop
// after the running exchange and put the drive back. The handler only writes
// the signal's number into a pipe; the event loop reads it.
//
// One instance at a time; the previous handlers come back when it goes.
class SignalStop {
public:
    SignalStop();
    ~SignalStop();
    SignalStop(const SignalStop &) = delete;
    SignalStop &operator=(const SignalStop &) = delete;

    // The handlers are in place (a pipe could be made).
    bool active() const { return m_notifier != nullptr; }
    // The first signal that came, 0 while none has.
    int signal() const { return m_first; }
    bool requested() const { return m_first != 0; }
    // Told of every signal after the first (the restore is still running).
    void setRepeatObserver(std::function<void(int signal)> observer) { m_repeat = std::move(observer); }

    // "SIGINT", "SIGTERM", "SIGHUP".
    static QString name(int signal);
    // What the program exits with after the signal: 128 + its number.
    static int exitStatus(int signal);

private:
    void drain();

    int m_pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
    int m_first = 0;
    std::function<void(int)> m_repeat;
};
