/*
 * Writes result bytes to one stdio stream and keeps the first failure as text naming the stream;
 * once a failure is kept, every later write returns false without touching the stream.
 */
#include "cli/ResultOutput.h"

#include <cerrno>
#include <cstring>

ResultOutput::ResultOutput(std::FILE *stream, QString name)
    : m_stream(stream)
    , m_name(std::move(name))
{
}

bool ResultOutput::bytes(const QByteArray &data)
{
    if (failed())
        return false;
    if (m_closed) {
        m_failure = QStringLiteral("%1: it is closed").arg(m_name);
        return false;
    }
    // Cleared so that an errno left by earlier code is not reported as the cause of this write's
    // failure.
    errno = 0;
    const size_t written = std::fwrite(data.constData(), 1, size_t(data.size()), m_stream);
    // Most failures show only when the buffer is flushed.
    if (written == size_t(data.size()) && std::fflush(m_stream) == 0)
        return true;
    const int error = errno;
    m_failure = error != 0 ? QStringLiteral("%1: %2").arg(m_name, QString::fromLocal8Bit(std::strerror(error)))
                           : QStringLiteral("%1: the write failed").arg(m_name);
    return false;
}
