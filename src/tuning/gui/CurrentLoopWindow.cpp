#include "tuning/gui/CurrentLoopWindow.h"

#include "link/DriveLink.h"
#include "link/LinkTexts.h"
#include "link/StatusText.h"
#include "params/Numbers.h"
#include "shell/AppState.h"
#include "shell/ChildWindowFrame.h"
#include "shell/Twips.h"
#include "tuning/StepMetrics.h"
#include "tuning/TuningTexts.h"
#include "tuning/TuningValues.h"
#include "tuning/gui/CaptureExport.h"
#include "tuning/gui/StepPlot.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {
constexpr int dataSourceIntervalMs = 100;
constexpr int keyBackspace = 8;
constexpr int keyEnter = 13;
constexpr int keyPoint = 46;

// The character code a key types, as the boxes judge keys; -1 for keys that
// type nothing (arrows, Delete, Home) and for Tab, which moves the focus:
// those work as usual.
int typedCode(const QKeyEvent *key)
{
    switch (key->key()) {
    case Qt::Key_Backspace: return keyBackspace;
    case Qt::Key_Return:
    case Qt::Key_Enter: return keyEnter;
    case Qt::Key_Delete:
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return -1;
    default: break;
    }
    const QString text = key->text();
    return text.isEmpty() ? -1 : int(text.at(0).unicode());
}

bool goesIntoBox(int code)
{
    return code == keyBackspace || code == keyPoint || (code >= '0' && code <= '9');
}

QFont boxFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(9.75);
    return font;
}
} // namespace

CurrentLoopWindow::CurrentLoopWindow(DriveLink &link, AppState &appState, StatusText &status, Messages &messages,
                                     TuningValues &values, QWidget *parent)
    : QWidget(parent)
    , m_link(link)
    , m_appState(appState)
    , m_status(status)
    , m_messages(messages)
    , m_values(values)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(TuningTexts::windowTitle);
    setFixedSize(twipsSize(8715, 5475));
    move(twipsPoint(3500, 500));
    buildControls();
    m_appState.windowOpen[AppState::CurrentLoop] = true;
    load();
}

CurrentLoopWindow::~CurrentLoopWindow() = default;

void CurrentLoopWindow::buildControls()
{
    m_plot = new StepPlot(this);
    m_plot->move(twipsPoint(840, 360));
    m_plot->setMouseAllowed([this] { return m_link.state().linkIdle; });
    m_plot->setTestCurrentSource([this] { return m_values.testCurrent; });
    connect(m_plot, &StepPlot::pointerAt, this, &CurrentLoopWindow::showPointer);
    connect(m_plot, &StepPlot::pointerLeft, this, [this] { m_pointerReadout->clear(); });

    // Under the plot: where the pointer is, and how the captured step went.
    m_pointerReadout = new QLabel(this);
    m_pointerReadout->setObjectName(QStringLiteral("pointerReadout"));
    m_pointerReadout->setGeometry(twipsRect(840, 3480, 7755, 300));
    m_metrics = new QLabel(this);
    m_metrics->setObjectName(QStringLiteral("stepMetrics"));
    m_metrics->setGeometry(twipsRect(120, 3780, 8475, 300));
    m_metrics->setAlignment(Qt::AlignCenter);

    const struct {
        QString label;
        int labelLeft;
        int boxLeft;
    } boxes[] = {
        {TuningTexts::kpLabel, 630, 1080},
        {TuningTexts::kiLabel, 3315, 3600},
        {TuningTexts::testCurrentLabel, 6180, 6720},
    };
    for (int i = 0; i < 3; ++i) {
        auto *label = new QLabel(boxes[i].label, this);
        label->setObjectName(QStringLiteral("Label1(%1)").arg(i));
        label->setFont(boxFont());
        label->move(twipsPoint(boxes[i].labelLeft, 4320));
        label->adjustSize();

        auto *box = new QLineEdit(this);
        box->setObjectName(QStringLiteral("Text1(%1)").arg(i));
        box->setFont(boxFont());
        box->setAlignment(Qt::AlignCenter);
        box->setGeometry(twipsRect(boxes[i].boxLeft, 4260, 1335, 360));
        box->installEventFilter(this);
        label->setBuddy(box);
        m_boxes[i] = box;
    }

    const auto makeButton = [this](const char *name, const QString &caption, int left, const QColor &back) {
        auto *button = new QPushButton(caption, this);
        button->setObjectName(QLatin1String(name));
        button->setAccessibleName(caption);
        button->setGeometry(twipsRect(left, 4800, 3015, 525));
        QPalette palette = button->palette();
        palette.setColor(QPalette::Button, back);
        button->setPalette(palette);
        return button;
    };
    m_start = makeButton("Command1", TuningTexts::start, 1080, QColor(224, 224, 224));
    m_auto = makeButton("Command2", TuningTexts::autoTune, 4800, QColor(255, 128, 0));
    // A command started by a click runs on by itself until it ends.
    connect(m_start, &QPushButton::clicked, this, [this] { start(); });
    connect(m_auto, &QPushButton::clicked, this, [this] { autoTune(); });

    m_dataSource = new QTimer(this);
    m_dataSource->setObjectName(QStringLiteral("DataSource"));
    m_dataSource->setInterval(dataSourceIntervalMs);
    connect(m_dataSource, &QTimer::timeout, m_plot, &StepPlot::tick);
}

CurrentLoopDrive CurrentLoopWindow::makeDrive()
{
    CurrentLoopDrive drive(m_link, m_status, m_messages, m_values);
    const QPointer<CurrentLoopWindow> self(this);
    drive.setBoxes({
        [self](int box) { return self ? self->m_boxes[box]->text() : QString(); },
        [self](int box, float value) {
            if (self)
                self->m_boxes[box]->setText(Numbers::shortestText(value));
        },
    });
    // A close asked for meanwhile ends a step test after the exchange that runs.
    drive.setStopCheck([self] { return !self || self->m_closePending; });
    return drive;
}

void CurrentLoopWindow::beginOperation()
{
    ++m_running;
}

void CurrentLoopWindow::endOperation()
{
    --m_running;
    emit operationFinished();
    if (m_running == 0 && m_closePending && !m_closing)
        runClose();
}

void CurrentLoopWindow::fail()
{
    m_failed = true;
    m_dataSource->stop();
    setEnabled(false);
}

QCoro::Task<> CurrentLoopWindow::load()
{
    QPointer<CurrentLoopWindow> self(this);
    CurrentLoopDrive drive = makeDrive();
    beginOperation();
    // Nothing can be clicked before the gains are shown.
    setEnabled(false);
    const bool loaded = co_await drive.load();
    if (!self)
        co_return;
    if (loaded)
        setEnabled(true);
    else
        fail();
    endOperation();
}

bool CurrentLoopWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        for (int box = 0; box < 3; ++box) {
            if (watched == m_boxes[box]) {
                const int code = typedCode(static_cast<QKeyEvent *>(event));
                return code >= 0 && keyPressed(box, code);
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Returns true when the key is taken here and must not reach the box.
bool CurrentLoopWindow::keyPressed(int box, int key)
{
    // While an exchange of the window runs, the status panel and linkIdle
    // are that exchange's.
    const bool quiet = m_running > 0;
    const auto keyBegins = [&] {
        if (quiet)
            return;
        m_status.setText(LinkTexts::busyStatus);
        m_link.state().linkIdle = false;
    };
    const auto keyEnds = [&] {
        if (quiet)
            return;
        m_status.setText(LinkTexts::doneStatusWindow);
        m_link.state().linkIdle = true;
    };

    keyBegins();
    if (goesIntoBox(key)) {
        keyEnds();
        return false;
    }
    if (key == keyEnter && box != CurrentLoopDrive::testCurrentBox) {
        if (!quiet)
            enterGain(box);
        return true;
    }
    if (key == keyEnter) {
        m_values.testCurrent = CurrentLoopDrive::testCurrentFromText(m_boxes[box]->text());
        m_boxes[box]->setText(Numbers::shortestText(m_values.testCurrent));
    }
    keyEnds();
    return true;
}

QCoro::Task<> CurrentLoopWindow::enterGain(int box)
{
    QPointer<CurrentLoopWindow> self(this);
    CurrentLoopDrive drive = makeDrive();
    beginOperation();
    const bool written = co_await drive.enter(box);
    if (!self)
        co_return;
    if (written) {
        // A Start clicked meanwhile owns the status and linkIdle until it ends.
        if (m_running == 1) {
            m_status.setText(LinkTexts::doneStatusWindow);
            m_link.state().linkIdle = true;
        }
    } else {
        fail();
    }
    endOperation();
}

QCoro::Task<> CurrentLoopWindow::start()
{
    if (!m_start->isEnabled() || m_failed || m_closePending)
        co_return;
    QPointer<CurrentLoopWindow> self(this);
    CurrentLoopDrive drive = makeDrive();
    beginOperation();
    m_start->setEnabled(false);
    const CurrentLoopDrive::StartResult result = co_await drive.start();
    if (!self)
        co_return;
    switch (result.outcome) {
    case CurrentLoopDrive::Outcome::Done:
        showCapture(result.capture);
        m_dataSource->start();
        m_start->setEnabled(true);
        break;
    case CurrentLoopDrive::Outcome::Failed:
        fail();
        break;
    case CurrentLoopDrive::Outcome::Stopped:
        break;
    }
    endOperation();
}

QCoro::Task<> CurrentLoopWindow::autoTune()
{
    // Gains chosen by the drive while a step test runs would not be the ones it used.
    if (m_running > 0 || m_failed || m_closePending)
        co_return;
    QPointer<CurrentLoopWindow> self(this);
    CurrentLoopDrive drive = makeDrive();
    beginOperation();
    co_await drive.autoTune();
    if (!self)
        co_return;
    m_closePending = true; // "Auto" ends by closing the window
    endOperation();
}

void CurrentLoopWindow::showCapture(const CurrentLoopDrive::Capture &capture)
{
    m_plot->setCapture(capture.stepResponse, capture.plotSpan);
    showMetrics();
    emit captureTaken(capture.stepResponse, m_values.testCurrent, m_values.currentKp, m_values.currentKi);
    if (m_export) {
        m_export->setCapture(capture.stepResponse, m_values.testCurrent, m_values.currentKp, m_values.currentKi);
        m_exportCsv->setEnabled(true);
        m_exportPicture->setEnabled(true);
    }
}

void CurrentLoopWindow::setFileDialogs(FileDialogs *dialogs)
{
    if (!dialogs || m_export)
        return;
    m_export = new CaptureExport(this, m_plot, m_messages, *dialogs);
    // Beside the plot, apart from its mouse (a right click there returns to the full view).
    const auto makeButton = [this](const char *name, const QString &caption, const QString &tip, int top) {
        auto *button = new QPushButton(caption, this);
        button->setObjectName(QLatin1String(name));
        button->setAccessibleName(tip);
        button->setToolTip(tip);
        button->setGeometry(twipsRect(7500, top, 1095, 405));
        button->setEnabled(false); // until there is a capture
        button->show();
        return button;
    };
    m_exportCsv = makeButton("exportCsv", tr("CSV\u2026"), tr("Export the capture as CSV"), 360);
    m_exportPicture = makeButton("exportPicture", tr("PNG\u2026"), tr("Save the plot as a PNG picture"), 840);
    connect(m_exportCsv, &QPushButton::clicked, m_export, [this] { m_export->saveCsv(); });
    connect(m_exportPicture, &QPushButton::clicked, m_export, [this] { m_export->savePicture(); });
}

void CurrentLoopWindow::showMetrics()
{
    const StepMetrics metrics = StepMetrics::of(m_plot->stepResponse(), m_values.testCurrent);
    if (!metrics.steadyStateError) {
        m_metrics->setText(tr("No step to measure: the test current was 0"));
        return;
    }
    QStringList parts;
    if (metrics.riseSamples)
        parts << tr("Rise 10-90 %: %1 samples").arg(double(*metrics.riseSamples), 0, 'f', 1);
    if (metrics.overshootPercent)
        parts << tr("Overshoot %1 %").arg(double(*metrics.overshootPercent), 0, 'f', 1);
    parts << (metrics.settlingSamples ? tr("Within 2 % from sample %1").arg(*metrics.settlingSamples)
                                      : tr("Not settled"));
    parts << tr("Error %1 A").arg(double(*metrics.steadyStateError), 0, 'f', 3);
    m_metrics->setText(parts.join(QStringLiteral("  \u00B7  ")));
}

void CurrentLoopWindow::showPointer(double sample, double amperes)
{
    m_pointerReadout->setText(tr("Sample %1   Current %2 A").arg(qRound(sample)).arg(amperes, 0, 'f', 3));
}

void CurrentLoopWindow::closeEvent(QCloseEvent *event)
{
    if (m_closed) {
        event->accept();
        return;
    }
    // The drive leaves test mode before the window goes; the close is never
    // refused, only held until then.
    event->ignore();
    m_closePending = true;
    if (m_running == 0 && !m_closing)
        runClose();
}

QCoro::Task<> CurrentLoopWindow::runClose()
{
    QPointer<CurrentLoopWindow> self(this);
    CurrentLoopDrive drive = makeDrive();
    m_closing = true;
    m_appState.windowOpen[AppState::CurrentLoop] = false;
    m_appState.childOpen = false;
    beginOperation();
    const bool left = co_await drive.endTestMode();
    if (!self)
        co_return;
    if (!left)
        fail();
    m_closed = true;
    --m_running;
    emit operationFinished();
    ChildWindowFrame::closeHost(this);
}
