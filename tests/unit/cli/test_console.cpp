/*
 * Tests Console, which writes phase progress and messages to a stdio stream. On a terminal, each
 * update erases and redraws the same line. A message erases the progress line and takes a line of
 * its own, and the progress line is then redrawn. In a log, a phase yields only a start line and a
 * final count. Each test writes to a temporary file and reads the bytes back.
 */
#include "cli/Console.h"

#include <QTest>

#include <cstdio>

namespace {
// What a Console wrote, read back from its stream.
QByteArray written(std::FILE *stream)
{
    // Flushing first gets buffered output into the file; the position after writing gives the
    // size, and the read starts again from the beginning.
    std::fflush(stream);
    const long size = std::ftell(stream);
    std::rewind(stream);
    QByteArray bytes(int(size), '\0');
    const size_t read = std::fread(bytes.data(), 1, size_t(size), stream);
    bytes.resize(int(read));
    return bytes;
}
} // namespace

// Progress on standard error: redrawn in place on a terminal, plain lines in
// logs, and never mixed into a message.
class ConsoleTest : public QObject {
    Q_OBJECT
private slots:
    void terminalRedrawsOneLine()
    {
        std::FILE *stream = std::tmpfile();
        Console console(stream, true);
        console.beginPhase(QStringLiteral("reading parameters"), 21);
        console.advance(1);
        console.message(QStringLiteral("Com Err\uFF01: Please check if the communication cable or the drive is ok\uFF01"));
        console.advance(2);
        console.endPhase();
        // \r\x1b[K goes back to the line start and erases the line; after the message the phase is
        // redrawn at its current count, and endPhase redraws once more and ends the line. The
        // message text is written as UTF-8.
        QCOMPARE(written(stream),
                 QByteArray("\r\x1b[Kreading parameters: 0 of 21"
                            "\r\x1b[Kreading parameters: 1 of 21"
                            "\r\x1b[K" "Com Err\xEF\xBC\x81: Please check if the communication cable or the drive is ok\xEF\xBC\x81\n"
                            "\r\x1b[Kreading parameters: 1 of 21"
                            "\r\x1b[Kreading parameters: 2 of 21"
                            "\r\x1b[Kreading parameters: 2 of 21\n"));
        std::fclose(stream);
    }

    void logGetsPlainLines()
    {
        std::FILE *stream = std::tmpfile();
        Console console(stream, false);
        console.beginPhase(QStringLiteral("writing parameters"), 21);
        // None of the 21 advances writes a line of its own; only the begin line with "..." and the
        // final count at endPhase appear.
        for (int done = 1; done <= 21; ++done)
            console.advance(done);
        console.endPhase();
        // Status and message text each become a plain line.
        console.status(QStringLiteral("saving to EEPROM (at least 1.5 s)"));
        console.message(QStringLiteral("tunevo-cli: the EEPROM save did not complete"));
        QCOMPARE(written(stream), QByteArray("writing parameters ...\n"
                                             "writing parameters: 21 of 21\n"
                                             "saving to EEPROM (at least 1.5 s)\n"
                                             "tunevo-cli: the EEPROM save did not complete\n"));
        std::fclose(stream);
    }
};

QTEST_GUILESS_MAIN(ConsoleTest)
#include "test_console.moc"
