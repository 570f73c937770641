/*
 * Connects a current-loop window to the step history and to two workbench windows. Each capture
 * the window takes is added to the history, and the plot's capture legend is set from the run's id
 * and gains. Two buttons made on the window open the history and the gain search. Each of those is
 * built on its first request and kept in a QPointer, so one that has been destroyed is rebuilt and
 * placed again on the next request. present() puts new content either in a ChildWindowFrame in the
 * main window's MDI area or as a window on the screen, beside the current-loop window and clear of
 * the other workbench window.
 */
#include "tuning/gui/TuningWorkbench.h"

#include "shell/Twips.h"
#include "tuning/StepHistory.h"
#include "tuning/gui/CurrentLoopWindow.h"
#include "tuning/gui/GainSearchWindow.h"
#include "tuning/gui/StepHistoryWindow.h"

#include "params/Numbers.h"
#include "shell/ChildWindowFrame.h"
#include "tuning/gui/StepPlot.h"
#include "tuning/gui/WorkbenchPlacement.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>

TuningWorkbench *TuningWorkbench::attach(CurrentLoopWindow &window, Services services)
{
    // The constructor makes the window the QObject parent, so the window owns the returned
    // workbench and deletes it.
    return new TuningWorkbench(window, services);
}

TuningWorkbench::TuningWorkbench(CurrentLoopWindow &window, Services services)
    : QObject(&window)
    , m_window(window)
    , m_services(services)
{
    setObjectName(QStringLiteral("tuningWorkbench"));
    // The history gives each added run its id, and the empty note keeps the legend to the id and
    // the gains.
    connect(&window, &CurrentLoopWindow::captureTaken, this, [this](const StepRun &run) {
        const int id = m_services.history.add(run);
        nameCapture(id, QString());
    });

    // Beside the plot, under the export buttons, apart from the documented controls.
    const auto makeButton = [&window](const char *name, const QString &caption, const QString &accessible, QRect place) {
        auto *button = new QPushButton(caption, &window);
        button->setObjectName(QLatin1String(name));
        button->setAccessibleName(accessible);
        button->setToolTip(accessible);
        button->setGeometry(place);
        button->show();
        return button;
    };
    m_historyButton = makeButton("showHistory", tr("History\u2026"), tr("Step history"), twipsRect(7500, 1320, 1095, 405));
    m_searchButton = makeButton("tuneToTarget", tr("Tune to\ntarget\u2026"), tr("Tune to target\u2026"),
                                twipsRect(7500, 1800, 1095, 600));
    connect(m_historyButton, &QPushButton::clicked, this, [this] { showHistory(); });
    connect(m_searchButton, &QPushButton::clicked, this, [this] { showSearch(); });
    // The search button follows the window's activity gate: whenever the gate changes, the button
    // is disabled if the window has failed.
    connect(window.gate(), &ActivityGate::changed, this, &TuningWorkbench::updateButtons);
}

void TuningWorkbench::updateButtons()
{
    m_searchButton->setEnabled(!m_window.hasFailed());
}

TuningWorkbench::~TuningWorkbench()
{
    // Windows in frames of their own inside the main window go with the current-loop window.
    for (QWidget *content : {static_cast<QWidget *>(m_historyWindow.data()), static_cast<QWidget *>(m_searchWindow.data())}) {
        // Content whose parent is still the current-loop window is a child widget and goes with
        // it. Content moved into a frame in the MDI area would outlive the window unless its host
        // is closed here.
        if (content && content->parentWidget() != &m_window)
            ChildWindowFrame::closeHost(content);
    }
}

void TuningWorkbench::nameCapture(int id, const QString &note)
{
    const StepRun *run = m_services.history.find(id);
    // An id the history no longer finds leaves the legend as it was.
    if (!run)
        return;
    // For run 3 the label starts "3: Kp", followed by the shortest text of each gain. A non-empty
    // note is added after a comma.
    QString label = tr("%1: Kp %2 Ki %3").arg(id).arg(Numbers::shortestText(run->kp), Numbers::shortestText(run->ki));
    if (!note.isEmpty())
        label += QStringLiteral(", ") + note;
    m_window.plot()->setCaptureLabel(label);
}

StepHistoryWindow *TuningWorkbench::showHistory()
{
    // Only a window not yet built, or one already destroyed, is built and placed. An existing one
    // is only shown again and keeps its place.
    if (!m_historyWindow) {
        m_historyWindow = new StepHistoryWindow(m_window, m_services.history, m_services.messages,
                                                m_services.questions, m_services.dialogs);
        present(m_historyWindow);
    }
    // Framed content is shown through its frame. Content standing alone is shown and raised
    // itself.
    ChildWindowFrame *frame = qobject_cast<ChildWindowFrame *>(m_historyWindow->parentWidget());
    if (frame) {
        frame->showContent();
    } else {
        m_historyWindow->show();
        m_historyWindow->raise();
    }
    return m_historyWindow;
}

GainSearchWindow *TuningWorkbench::showSearch()
{
    if (!m_searchWindow) {
        m_searchWindow = new GainSearchWindow(m_window, m_services.history, m_services.values);
        // The legend names each run the search shows, together with the note the search sends.
        connect(m_searchWindow, &GainSearchWindow::runShown, this, &TuningWorkbench::nameCapture);
        present(m_searchWindow);
    }
    ChildWindowFrame *frame = qobject_cast<ChildWindowFrame *>(m_searchWindow->parentWidget());
    if (frame) {
        frame->showContent();
    } else {
        m_searchWindow->show();
        m_searchWindow->raise();
    }
    return m_searchWindow;
}

void TuningWorkbench::present(QWidget *content)
{
    // Clear of the current-loop window and of the other workbench window.
    QList<QRect> taken;
    // A framed window counts by its frame's geometry in the MDI area. A window standing alone
    // counts by its own frame geometry on the screen.
    for (QWidget *other : {static_cast<QWidget *>(m_historyWindow.data()), static_cast<QWidget *>(m_searchWindow.data())}) {
        if (other && other != content && other->isVisible())
            taken << (other->parentWidget() != &m_window ? other->parentWidget()->geometry() : other->frameGeometry());
    }
    // The current-loop window is in the main window only when its parent is a QMdiSubWindow.
    auto *host = qobject_cast<QMdiSubWindow *>(m_window.parentWidget());
    QMdiArea *area = host ? host->mdiArea() : nullptr;
    if (area) {
        // Dropping the window flags lets the content be embedded in the frame at the frame's
        // origin.
        content->setWindowFlags(Qt::Widget);
        content->move(0, 0);
        auto *frame = new ChildWindowFrame(content);
        frame->placeIn(area);
        frame->move(WorkbenchPlacement::beside(host->geometry(), frame->size(), area->viewport()->rect(), taken));
        return;
    }
    // Standing alone: a tool window beside the current-loop window on the screen.
    const QRect anchor = m_window.frameGeometry();
    // Without a screen, a 4096-pixel square from the window's top-left stands in for the available
    // area.
    QRect screen = m_window.screen() ? m_window.screen()->availableGeometry() : QRect(anchor.topLeft(), QSize(4096, 4096));
    // The anchor is united into the area so that a window partly off the screen still has places
    // beside it that count as inside.
    content->move(WorkbenchPlacement::beside(anchor, content->size(), screen.united(anchor), taken));
}
