/*
 * Turns SIGINT, SIGTERM and SIGHUP into bytes on a nonblocking pipe. The constructor installs the
 * handler and keeps the previous actions. The handler writes the signal's number to the pipe, and
 * a socket notifier on the read end calls drain on the event loop. drain records the first signal
 * and passes later ones to the repeat observer. The destructor puts the previous actions back
 * before closing the pipe.
 */
#include "cli/SignalStop.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr std::array<int, 3> stoppingSignals {SIGINT, SIGTERM, SIGHUP};

// The write end of the running instance's pipe, for the handler.
volatile std::sig_atomic_t writeEnd = -1;
struct sigaction previous[3];

extern "C" void onStoppingSignal(int signal)
{
    // write may change errno, and the code the signal interrupted must see its own value again.
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    if (writeEnd >= 0)
        [[maybe_unused]] const ssize_t written = ::write(writeEnd, &number, 1);
    errno = savedErrno;
}
} // namespace

SignalStop::SignalStop()
{
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_pipe[0] = m_pipe[1] = -1;
        return;
    }
    writeEnd = m_pipe[1];
    struct sigaction action {};
    action.sa_handler = onStoppingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < stoppingSignals.size(); ++i)
        ::sigaction(stoppingSignals[i], &action, &previous[i]);
    m_notifier = std::make_unique<QSocketNotifier>(m_pipe[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { drain(); });
}

SignalStop::~SignalStop()
{
    if (m_notifier) {
        for (std::size_t i = 0; i < stoppingSignals.size(); ++i)
            ::sigaction(stoppingSignals[i], &previous[i], nullptr);
        writeEnd = -1;
        m_notifier.reset();
    }
    for (int fd : m_pipe) {
        if (fd >= 0)
            ::close(fd);
    }
}

void SignalStop::drain()
{
    unsigned char number = 0;
    // The read end is nonblocking, so the loop ends as soon as the pipe is empty instead of
    // waiting.
    while (::read(m_pipe[0], &number, 1) == 1) {
        if (m_first == 0)
            m_first = number;
        else if (m_repeat)
            m_repeat(number);
    }
}

QString SignalStop::name(int signal)
{
    switch (signal) {
    case SIGINT: return QStringLiteral("SIGINT");
    case SIGTERM: return QStringLiteral("SIGTERM");
    case SIGHUP: return QStringLiteral("SIGHUP");
    }
    return QStringLiteral("signal %1").arg(signal);
}

int SignalStop::exitStatus(int signal)
{
    // For example SIGINT, number 2, gives 130.
    return 128 + signal;
}
