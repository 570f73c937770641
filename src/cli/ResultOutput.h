#pragma once

#include <QByteArray>
#include <QString>
#include <cstdio>

// Standard output of tunevo-cli: results only, exactly as scripts read them.
// Every write is flushed and checked; the first failure (a full disk, a
// closed pipe, a closed standard output) is kept, later results are dropped,
// and the run ends with a failure that names it instead of success.
class ResultOutput {
public:
    explicit ResultOutput(std::FILE *stream, QString name = QStringLiteral("standard output"));

    // The stream was closed before the program started: a result written
    // to it fails.
    void markClosed() { m_closed = true; }

    bool bytes(const QByteArray &data);
    bool line(const QString &text) { return bytes(text.toUtf8() + '\n'); }

    bool failed() const { return !m_failure.isEmpty(); }
    // "standard output: No space left on device"; empty while nothing failed.
    QString failure() const { return m_failure; }

private:
    std::FILE *m_stream;
    QString m_name;
    QString m_failure;
    bool m_closed = false;
};
