#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVector>

class FileDialogs;
class Messages;
class QWidget;
class StepPlot;

// Saves the current-loop window's capture as a CSV file and its plot as a PNG
// picture, through the file dialogs; a failed write says why.
class LineLock;

class CaptureExport : public QObject {
    Q_OBJECT
public:
    CaptureExport(QWidget *window, StepPlot *plot, Messages &messages, FileDialogs &dialogs);

    // The capture the files describe, with the values it was taken with.
    void setCapture(const QVector<float> &stepResponse, float testCurrent, float kp, float ki);
    bool hasCapture() const { return !m_stepResponse.isEmpty(); }
    // The line the drive's exchanges share: a file is written only between
    // two exchanges, so no request stalls half sent while it is written.
    void setLine(LineLock *line) { m_line = line; }

    QCoro::Task<> saveCsv();
    QCoro::Task<> savePicture();

private:
    QCoro::Task<> tellFailure(QString path, QString reason);

    QPointer<QWidget> m_window;
    QPointer<StepPlot> m_plot;
    Messages &m_messages;
    FileDialogs &m_dialogs;
    QVector<float> m_stepResponse;
    float m_testCurrent = 0;
    float m_kp = 0;
    float m_ki = 0;
    LineLock *m_line = nullptr;
};
