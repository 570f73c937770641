#pragma once

#include <QByteArray>
#include <QString>

// A raw pseudo-terminal: the server keeps the master side, a client opens the
// slave side (or a symbolic link to it) as if it were a serial port.
class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    // Creates the terminal and, with a link path, a symbolic link to its slave
    // side; a link left behind by an earlier run is replaced, anything else at
    // that path is left alone and the open fails.
    bool open(const QString &linkPath = {});
    // Closes both sides and removes the link if it still points here.
    void close();

    bool isOpen() const { return m_master >= 0; }
    int masterFd() const { return m_master; }
    QString slavePath() const { return m_slavePath; }
    QString linkPath() const { return m_linkPath; }
    QString errorText() const { return m_errorText; }

    // What the client has written, without blocking. Empty when nothing waits.
    QByteArray readAvailable();
    // Writes as much as the terminal takes now; returns the count, -1 on error.
    qint64 write(const QByteArray &bytes);

private:
    bool fail(const QString &what);
    bool createLink(const QString &linkPath);

    int m_master = -1;
    int m_slaveHold = -1; // keeps the slave side open between clients
    QString m_slavePath;
    QString m_linkPath;
    QString m_errorText;
};
