/*
 * Wraps a POSIX pseudo-terminal. open creates and unlocks the master, then holds the slave open in
 * raw mode at 38400 baud. It makes the master non-blocking and can link a path to the slave. Every
 * failure goes through fail, which records the reason and closes what was opened, so a failed open
 * leaves the object closed. close removes the link only if it still points at this slave. Reading
 * and writing use only the master and never block.
 */
#include "PseudoTerminal.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}
} // namespace

PseudoTerminal::~PseudoTerminal()
{
    close();
}

// Always false, so each failure point can simply return fail(...).
bool PseudoTerminal::fail(const QString &what)
{
    m_errorText = what;
    close();
    return false;
}

bool PseudoTerminal::open(const QString &linkPath)
{
    // Opening again first releases any earlier terminal and its link.
    close();
    m_errorText.clear();

    m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0)
        return fail(QStringLiteral("Cannot create a pseudo-terminal: %1").arg(systemError()));
    // The slave cannot be opened before grantpt and unlockpt succeed.
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        return fail(QStringLiteral("Cannot unlock the pseudo-terminal: %1").arg(systemError()));
    const char *name = ::ptsname(m_master);
    if (!name)
        return fail(QStringLiteral("Cannot name the pseudo-terminal: %1").arg(systemError()));
    m_slavePath = QString::fromLocal8Bit(name);

    // Without a slave side open the master reports a hang-up on every poll;
    // holding one keeps it quiet while no client is connected.
    m_slaveHold = ::open(name, O_RDWR | O_NOCTTY);
    if (m_slaveHold < 0)
        return fail(QStringLiteral("Cannot open %1: %2").arg(m_slavePath, systemError()));
    termios raw{};
    // If the attributes cannot be read, the slave keeps its default mode and the open still
    // succeeds.
    if (::tcgetattr(m_slaveHold, &raw) == 0) {
        // No byte may be echoed or translated before a client sets its own mode.
        ::cfmakeraw(&raw);
        ::cfsetispeed(&raw, B38400);
        ::cfsetospeed(&raw, B38400);
        ::tcsetattr(m_slaveHold, TCSANOW, &raw);
    }
    const int flags = ::fcntl(m_master, F_GETFL);
    // With the master non-blocking, readAvailable and write return at once when nothing waits or
    // the buffer is full.
    if (flags < 0 || ::fcntl(m_master, F_SETFL, flags | O_NONBLOCK) != 0)
        return fail(QStringLiteral("Cannot set the pseudo-terminal non-blocking: %1").arg(systemError()));

    // A failed link goes through fail, so the terminal is closed too.
    if (!linkPath.isEmpty() && !createLink(linkPath))
        return false;
    return true;
}

bool PseudoTerminal::createLink(const QString &linkPath)
{
    const QByteArray link = QFile::encodeName(linkPath);
    const QByteArray target = QFile::encodeName(m_slavePath);
    struct stat existing {};
    // lstat looks at the link itself rather than its target; a missing path passes.
    if (::lstat(link.constData(), &existing) == 0 && !S_ISLNK(existing.st_mode))
        return fail(QStringLiteral("%1 exists and is not a symbolic link; it was left alone.").arg(linkPath));

    // A new link next to the old one, renamed over it, so a client never finds
    // the path missing or half made.
    const QByteArray staged = link + ".new-" + QByteArray::number(::getpid());
    ::unlink(staged.constData());
    // symlink does not overwrite, so any leftover staged name from this process id is unlinked
    // first.
    if (::symlink(target.constData(), staged.constData()) != 0)
        return fail(QStringLiteral("Cannot create the link %1: %2").arg(linkPath, systemError()));
    if (::rename(staged.constData(), link.constData()) != 0) {
        // errno is saved before unlink can change it.
        const QString reason = systemError();
        ::unlink(staged.constData());
        return fail(QStringLiteral("Cannot create the link %1: %2").arg(linkPath, reason));
    }
    // The path is recorded only on success, so close never touches a link this object did not
    // make.
    m_linkPath = linkPath;
    return true;
}

void PseudoTerminal::close()
{
    if (!m_linkPath.isEmpty()) {
        // Another server may have taken the path over meanwhile: only our own link goes.
        const QByteArray link = QFile::encodeName(m_linkPath);
        char target[4096];
        // readlink adds no terminating NUL, so the comparison uses the returned length n.
        const ssize_t n = ::readlink(link.constData(), target, sizeof target);
        if (n > 0 && QByteArray(target, n) == QFile::encodeName(m_slavePath))
            ::unlink(link.constData());
        m_linkPath.clear();
    }
    if (m_slaveHold >= 0)
        ::close(m_slaveHold);
    if (m_master >= 0)
        ::close(m_master);
    // Resetting the descriptors makes a second close do nothing.
    m_slaveHold = -1;
    m_master = -1;
}

QByteArray PseudoTerminal::readAvailable()
{
    QByteArray bytes;
    if (m_master < 0)
        return bytes;
    char buffer[512];
    for (;;) {
        // Reads until the master has nothing more; an interrupted read is retried.
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A hang-up (0) or any other error also ends the loop with what was read so far.
        return bytes; // EAGAIN: all taken
    }
}

qint64 PseudoTerminal::write(const QByteArray &bytes)
{
    if (m_master < 0)
        return -1;
    for (;;) {
        // The count may be smaller than bytes.size(); the rest is not sent here.
        const ssize_t n = ::write(m_master, bytes.constData(), size_t(bytes.size()));
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        // A full buffer gives 0 rather than -1, which tells a busy terminal from a broken one.
        return errno == EAGAIN ? 0 : -1;
    }
}
