/*
 * Writes progress and messages to one stream, remembering whether a redrawable progress line is
 * open. beginPhase, advance and endPhase drive one labelled counter. status and message print
 * whole lines after clearing an open progress line, and message redraws that line afterwards.
 */
#include "cli/Console.h"

Console::Console(std::FILE *stream, bool terminal)
    : m_stream(stream)
    , m_terminal(terminal)
{
}

void Console::put(const QString &text)
{
    // Converted to the locale's 8-bit encoding and flushed at once, so progress appears before the
    // next slow step.
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_stream);
    std::fflush(m_stream);
}

void Console::clearLine()
{
    if (m_terminal && m_lineOpen) {
        // A carriage return plus the terminal's erase-to-end-of-line sequence wipes the line in
        // place.
        put(QStringLiteral("\r\033[K"));
        m_lineOpen = false;
    }
}

void Console::redraw(const QString &text)
{
    put(QStringLiteral("\r\033[K") + text);
    m_lineOpen = true;
}

void Console::beginPhase(const QString &label, int total)
{
    clearLine();
    m_label = label;
    m_total = total;
    m_done = 0;
    if (m_terminal)
        redraw(QStringLiteral("%1: 0 of %2").arg(m_label).arg(m_total));
    else
        put(QStringLiteral("%1 ...\n").arg(m_label));
}

void Console::advance(int done)
{
    m_done = done;
    // Off a terminal, advance only records the count, which endPhase prints in its summary.
    if (m_terminal && !m_label.isEmpty())
        redraw(QStringLiteral("%1: %2 of %3").arg(m_label).arg(m_done).arg(m_total));
}

void Console::endPhase()
{
    // With no phase open, endPhase prints nothing.
    if (m_label.isEmpty())
        return;
    const QString summary = QStringLiteral("%1: %2 of %3\n").arg(m_label).arg(m_done).arg(m_total);
    if (m_terminal) {
        put(QStringLiteral("\r\033[K") + summary);
        m_lineOpen = false;
    } else {
        put(summary);
    }
    m_label.clear();
}

void Console::status(const QString &text)
{
    clearLine();
    m_label.clear();
    put(text + QLatin1Char('\n'));
}

void Console::message(const QString &text)
{
    const bool hadProgress = m_terminal && m_lineOpen;
    clearLine();
    put(text + QLatin1Char('\n'));
    // The interrupted progress line comes back under the message.
    if (hadProgress && !m_label.isEmpty())
        advance(m_done);
}
