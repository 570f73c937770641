#pragma once

#include <QByteArray>
#include <QString>
#include <cstdio>

// Standard output of tunevo-cli: results only, exactly as scripts read them.
class ResultOutput {
public:
    explicit ResultOutput(std::FILE *stream) : m_stream(stream) {}

    void bytes(const QByteArray &data)
    {
        std::fwrite(data.constData(), 1, size_t(data.size()), m_stream);
        std::fflush(m_stream);
    }
    void line(const QString &text) { bytes(text.toUtf8() + '\n'); }

private:
    std::FILE *m_stream;
};
