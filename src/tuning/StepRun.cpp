/*
 * Builds a step run from a capture, measuring its figures at construction, and gives its source as
 * one line of text, marked when the run was opened from a file.
 */
#include "tuning/StepRun.h"

StepRun StepRun::of(QVector<float> stepResponse, float kp, float ki, float testCurrent, QString source,
                    QDateTime taken)
{
    StepRun run;
    // Measured while stepResponse still holds the samples; the next line moves them into the run.
    run.metrics = StepMetrics::of(stepResponse, testCurrent);
    run.stepResponse = std::move(stepResponse);
    run.kp = kp;
    run.ki = ki;
    run.testCurrent = testCurrent;
    run.taken = taken.toUTC();
    run.source = std::move(source);
    return run;
}

QString StepRun::shownSource() const
{
    QString text = source;
    for (QChar &c : text) {
        // Control, line and paragraph separator, and format characters each become a space, so the
        // text cannot break the line it is shown on.
        if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
            || c.category() == QChar::Separator_Paragraph || c.category() == QChar::Other_Format)
            c = QLatin1Char(' ');
    }
    if (!fromFile)
        return text;
    return text.isEmpty() ? QStringLiteral("(from file)") : text + QStringLiteral(" (from file)");
}
