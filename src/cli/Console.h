#pragma once

#include <QString>
#include <cstdio>

// Standard error of tunevo-cli: progress and messages. On a terminal a
// progress line is redrawn in place; otherwise each phase gets plain lines
// (its start and its end), so logs of scripts stay readable.
class Console {
public:
    Console(std::FILE *stream, bool terminal);

    // A phase with a known number of steps ("reading parameters", 21).
    void beginPhase(const QString &label, int total);
    void advance(int done);
    void endPhase();
    // A phase without steps ("saving to EEPROM").
    void status(const QString &text);

    // A message that must stay visible; a progress line in the way is cleared.
    void message(const QString &text);

    bool isTerminal() const { return m_terminal; }

private:
    void redraw(const QString &text);
    void clearLine();
    void put(const QString &text);

    std::FILE *m_stream;
    bool m_terminal;
    bool m_lineOpen = false;
    QString m_label;
    int m_total = 0;
    int m_done = 0;
};
