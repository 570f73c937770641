#include "shell/MainStatusBar.h"

#include "link/StatusText.h"
#include "params/RamChanges.h"
#include "shell/AccessibleReadout.h"
#include "shell/EepromReminderText.h"
#include "shell/MakerInfo.h"
#include "shell/ShellTexts.h"

#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QTimer>

MainStatusBar::MainStatusBar(StatusText &status, QWidget *parent)
    : QStatusBar(parent)
    , m_clockTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("StatusBar1"));
    setSizeGripEnabled(false);

    const QStringList fixedTexts {ShellTexts::statusLabel, status.text(), QString(), QString(),
                                  MakerInfo::companyName, ShellTexts::dateLabel, QString(),
                                  ShellTexts::timeLabel, QString()};
    // The link status takes the spare width; the other panels fit their text.
    const std::array<int, 9> stretch {0, 4, 1, 1, 0, 0, 0, 0, 0};
    for (int i = 0; i < 9; ++i) {
        auto *label = new QLabel(fixedTexts[i], this);
        label->setObjectName(QStringLiteral("Panel(%1)").arg(i + 1));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setContentsMargins(4, 0, 4, 0);
        addWidget(label, stretch[i]);
        m_panels[i] = label;
    }
    // Every panel is as tall as a line of the drive's full-width and Chinese
    // texts, whose fallback font is taller than the panel's own: a change of
    // the link status then never changes the bar's height, and with it the
    // workspace, whose background is scaled again at each resize.
    const int panelHeight = tallestLineHeight(m_panels[1]);
    for (QLabel *label : m_panels)
        label->setMinimumHeight(panelHeight);
    // Nor its width: the link status takes the width the bar has to spare
    // and never widens the window.
    m_panels[1]->setSizePolicy(QSizePolicy::Ignored, m_panels[1]->sizePolicy().verticalPolicy());
    AccessibleReadout::name(m_panels[1], tr("Communication status"));
    AccessibleReadout::name(m_panels[6], tr("Date"));
    AccessibleReadout::name(m_panels[8], tr("Time"));

    connect(&status, &StatusText::textChanged, m_panels[1], &QLabel::setText);

    showDateAndTime();
    connect(m_clockTimer, &QTimer::timeout, this, &MainStatusBar::showDateAndTime);
    m_clockTimer->start(1000);
}

void MainStatusBar::followRamChanges(RamChanges &changes)
{
    if (!m_eepromPanel) {
        m_eepromPanel = new QLabel(tr("Not stored in EEPROM"), this);
        m_eepromPanel->setObjectName(QStringLiteral("eepromPending"));
        m_eepromPanel->setFrameShape(QFrame::Panel);
        m_eepromPanel->setFrameShadow(QFrame::Sunken);
        m_eepromPanel->setContentsMargins(4, 0, 4, 0);
        m_eepromPanel->setMinimumHeight(m_panels[0]->minimumHeight());
        QPalette palette = m_eepromPanel->palette();
        palette.setColor(QPalette::WindowText, QColor(192, 0, 0));
        m_eepromPanel->setPalette(palette);
        AccessibleReadout::name(m_eepromPanel, tr("EEPROM reminder"));
        // Beside the link status, where the eye already goes.
        insertWidget(2, m_eepromPanel);
    }
    const auto show = [this, &changes] {
        const QString tip = eepromReminderText(changes);
        m_eepromPanel->setToolTip(changes.pending() ? tip : QString());
        m_eepromPanel->setAccessibleDescription(changes.pending() ? tip : QString());
        m_eepromPanel->setVisible(changes.pending());
    };
    connect(&changes, &RamChanges::changed, m_eepromPanel, show);
    show();
}

int MainStatusBar::tallestLineHeight(QLabel *panel)
{
    const QString text = panel->text();
    panel->setText(QStringLiteral("Ag\u2026\uFF01\uFF1A\uFF5E\u6B20\u538B"));
    const int height = panel->sizeHint().height();
    panel->setText(text);
    return height;
}

QLabel *MainStatusBar::panel(int number) const
{
    return number >= 1 && number <= 9 ? m_panels[number - 1] : nullptr;
}

void MainStatusBar::showDateAndTime()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale;
    m_panels[6]->setText(locale.toString(now.date(), QLocale::ShortFormat));
    m_panels[8]->setText(now.time().toString(QStringLiteral("HH:mm:ss")));
}
