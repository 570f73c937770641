#include "tuning/gui/TuningWorkbench.h"

#include "shell/Twips.h"
#include "tuning/StepHistory.h"
#include "tuning/gui/CurrentLoopWindow.h"
#include "tuning/gui/GainSearchWindow.h"
#include "tuning/gui/StepHistoryWindow.h"

#include <QPushButton>

TuningWorkbench *TuningWorkbench::attach(CurrentLoopWindow &window, Services services)
{
    return new TuningWorkbench(window, services);
}

TuningWorkbench::TuningWorkbench(CurrentLoopWindow &window, Services services)
    : QObject(&window)
    , m_window(window)
    , m_services(services)
{
    setObjectName(QStringLiteral("tuningWorkbench"));
    StepHistory &history = m_services.history;
    connect(&window, &CurrentLoopWindow::captureTaken, &history, [&history](const StepRun &run) { history.add(run); });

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
    connect(window.gate(), &ActivityGate::changed, this, &TuningWorkbench::updateButtons);
}

void TuningWorkbench::updateButtons()
{
    m_searchButton->setEnabled(!m_window.hasFailed());
}

StepHistoryWindow *TuningWorkbench::showHistory()
{
    if (!m_historyWindow)
        m_historyWindow = new StepHistoryWindow(m_window, m_services.history, m_services.messages,
                                                m_services.questions, m_services.dialogs);
    if (m_historyWindow->isVisible())
        m_historyWindow->raise();
    m_historyWindow->show();
    return m_historyWindow;
}

GainSearchWindow *TuningWorkbench::showSearch()
{
    if (!m_searchWindow)
        m_searchWindow = new GainSearchWindow(m_window, m_services.history, m_services.values);
    if (m_searchWindow->isVisible())
        m_searchWindow->raise();
    m_searchWindow->show();
    return m_searchWindow;
}
