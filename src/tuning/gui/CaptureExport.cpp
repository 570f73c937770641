/*
 * Writes the window's capture to files chosen through the file dialogs. setCapture keeps the
 * response and the values it ran with. saveCsv and savePicture each ask for a path, and if a line
 * is set they wait for a gap between the drive's exchanges. They then write the file whole through
 * writeWhole and report any failure with the path and the reason. The object can be gone after any
 * co_await, so QPointer checks follow the waits.
 */
#include "tuning/gui/CaptureExport.h"

#include "link/LineLock.h"
#include "link/Messages.h"
#include "shell/FileDialogs.h"
#include "tuning/CaptureCsv.h"
#include "tuning/gui/StepPlot.h"

#include <QDir>
#include <QImage>
#include <QSaveFile>
#include <QWidget>

namespace {
const QString csvFilter = QStringLiteral("CSV files (*.csv);;All Files (*)");
const QString pngFilter = QStringLiteral("PNG pictures (*.png);;All Files (*)");

// Writes through a temporary file that replaces the old one only when all
// went well; returns why not, or an empty text.
QString writeWhole(const QString &path, const std::function<bool(QSaveFile &)> &write)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any old file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // The flush surfaces buffered write errors. A callback that returns false can leave
    // errorString empty, hence the fallback text.
    if (!write(file) || !file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason.isEmpty() ? QStringLiteral("the data could not be written") : reason;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}
} // namespace

CaptureExport::CaptureExport(QWidget *window, StepPlot *plot, Messages &messages, FileDialogs &dialogs)
    : QObject(window)
    , m_window(window)
    , m_plot(plot)
    , m_messages(messages)
    , m_dialogs(dialogs)
{
}

void CaptureExport::setCapture(const QVector<float> &stepResponse, float testCurrent, float kp, float ki)
{
    m_stepResponse = stepResponse;
    m_testCurrent = testCurrent;
    m_kp = kp;
    m_ki = ki;
}

QCoro::Task<> CaptureExport::saveCsv()
{
    if (!hasCapture())
        co_return;
    // Built before the dialog opens, so the file holds the capture as it was at the click, even if
    // setCapture runs while the dialog is open.
    const QByteArray csv = captureCsv(m_stepResponse, m_testCurrent, m_kp, m_ki);
    QPointer<CaptureExport> self(this);
    const QString path = co_await m_dialogs.saveFile(m_window, tr("Export the capture"), csvFilter);
    // The window owns this object, so it may be destroyed while the dialog is open.
    if (!self || path.isEmpty())
        co_return;
    // Stays empty when no line is set. It is released right after the write, so the failure
    // message does not hold up the next exchange.
    LineLock::Lease between;
    if (m_line)
        between = co_await m_line->acquire();
    const QString error = writeWhole(path, [&csv](QSaveFile &file) { return file.write(csv) == csv.size(); });
    between.release();
    if (!error.isEmpty())
        co_await tellFailure(path, error);
}

QCoro::Task<> CaptureExport::savePicture()
{
    if (!hasCapture() || !m_plot)
        co_return;
    QPointer<CaptureExport> self(this);
    const QString path = co_await m_dialogs.saveFile(m_window, tr("Save the plot"), pngFilter);
    if (!self || path.isEmpty() || !m_plot)
        co_return;
    LineLock::Lease between;
    if (m_line)
        between = co_await m_line->acquire();
    // Checked again because acquiring the line can wait.
    if (!self || !m_plot)
        co_return;
    const QImage picture = m_plot->grab().toImage();
    const QString error = writeWhole(path, [&picture](QSaveFile &file) { return picture.save(&file, "PNG"); });
    between.release();
    if (!error.isEmpty())
        co_await tellFailure(path, error);
}

QCoro::Task<> CaptureExport::tellFailure(QString path, QString reason)
{
    co_await m_messages.show(tr("The capture was not saved to %1: %2.").arg(QDir::toNativeSeparators(path), reason),
                             QStringLiteral("Prompt"), MessageIcon::Warning);
}
