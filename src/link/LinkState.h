#pragma once

#include <QByteArray>
#include <QVector>
#include <QtGlobal>

// Shared state of the drive link, alive for the whole run. Written and read
// only on the user-interface thread, and only by the exchange that holds the
// line (see LineLock).
struct LinkState {
    qint16 rxExpectedLen = 0;   // 2 * N + 6 after a read of N registers, 8 after a write
    quint8 commErrors = 0;      // 0 after a clean attempt
    qint16 baudKilo = 0;        // line speed / 1000, remainder dropped; set when the port opens
    QByteArray txFrame;         // bytes 0-5 of the last request
    QByteArray rxFrame;         // the last reply exactly as taken from the port
    QVector<float> rxValues;    // signed values of the last decoded read
    quint8 crcLo = 0;
    quint8 crcHi = 0;
    float requestCount = 0;     // quantity of the last request
    bool linkIdle = false;      // no current-loop exchange running; also set on give-up
};
