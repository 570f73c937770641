/*
 * Writes a header, then one CRLF-ended row per sample; the trailing test current and gains are
 * formatted once and appended to every row, so the row for sample 0 begins "1,0,".
 */
#include "tuning/CaptureCsv.h"

#include "params/Numbers.h"

QByteArray captureCsv(const QVector<float> &stepResponse, float testCurrent, float kp, float ki)
{
    QByteArray csv("sample,time index,current (A),test current (A),Kp,Ki\r\n");
    const QByteArray constant = ',' + Numbers::shortestText(testCurrent).toUtf8() + ','
        + Numbers::shortestText(kp).toUtf8() + ',' + Numbers::shortestText(ki).toUtf8() + "\r\n";
    for (qsizetype t = 0; t < stepResponse.size(); ++t) {
        csv += QByteArray::number(t + 1) + ',' + QByteArray::number(t) + ','
            + Numbers::shortestText(stepResponse[t]).toUtf8() + constant;
    }
    return csv;
}
