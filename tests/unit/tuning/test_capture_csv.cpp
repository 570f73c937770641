/*
 * Checks byte for byte that captureCsv writes a header and one CRLF-ended row per sample. Each row
 * holds the 1-based sample number, the 0-based time index, the current, the test current, Kp and
 * Ki.
 */
#include "tuning/CaptureCsv.h"

#include <QTest>

class CaptureCsvTest : public QObject {
    Q_OBJECT
private slots:
    void knownCaptureByteForByte()
    {
        // -0.5 covers a negative sample, and 1.0625 is exact in binary, so its text carries no
        // rounding.
        const QVector<float> response {0.0f, -0.5f, 1.0f, 1.0625f};
        QCOMPARE(captureCsv(response, 1.5f, 1000, 200),
                 QByteArray("sample,time index,current (A),test current (A),Kp,Ki\r\n"
                            "1,0,0,1.5,1000,200\r\n"
                            "2,1,-0.5,1.5,1000,200\r\n"
                            "3,2,1,1.5,1000,200\r\n"
                            "4,3,1.0625,1.5,1000,200\r\n"));
    }
};

QTEST_GUILESS_MAIN(CaptureCsvTest)
#include "test_capture_csv.moc"
