#pragma once

#include "link/LinkTrace.h"

#include <QString>
#include <memory>

class Clock;
class QIODevice;

// A line trace written as text, one event per line, each stamped with the
// milliseconds since the trace began:
//
//      12.345 TX 01 03 00 00 00 01 84 0A
//      30.120 RX 01 03 02 03 E8 B8 FA
//      30.121 attempt 1: late (commErrors 2)
//
// Every line is flushed at once, so a trace survives a program that ends
// abruptly. A trace that can no longer be written stops quietly after one
// warning; the drive traffic goes on.
class TraceFile final : public LinkTrace {
public:
    // Creates a new file with the user's default permissions. An existing
    // file (or link) at path is refused, never overwritten. On failure returns
    // null with the reason in *error.
    static std::unique_ptr<TraceFile> create(const QString &path, Clock &clock, QString *error);

    // Writes to an open device (tests use a buffer); takes ownership.
    TraceFile(std::unique_ptr<QIODevice> device, Clock &clock, const QString &header = {});
    ~TraceFile() override;

    void requestSent(const QByteArray &frame) override;
    void replyTaken(const QByteArray &bytes) override;
    void attemptEnded(const AttemptReport &report) override;
    void gaveUp(int attempts) override;
    void note(const QString &text) override;

    // "01 03 00 00 00 01 84 0A"
    static QString hexBytes(const QByteArray &bytes);
    // "clean", "late", "short", "too long", "damaged", "wrong address", "wrong echo", "not sent"
    static QString outcomeText(AttemptReport::Outcome outcome);
    // "attempt 2: short, 0 of 7 bytes (commErrors 12)"
    static QString attemptText(const AttemptReport &report);
    // One line: the time right-aligned in milliseconds with three decimals, a blank, the text.
    static QString line(qint64 elapsedUs, const QString &text);

private:
    void write(const QString &text);

    std::unique_ptr<QIODevice> m_device;
    Clock &m_clock;
    qint64 m_startUs;
    bool m_failed = false;
};
