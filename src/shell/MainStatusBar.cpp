#include "shell/MainStatusBar.h"

#include "link/StatusText.h"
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
    m_panels[1]->setAccessibleName(tr("Communication status"));
    m_panels[6]->setAccessibleName(tr("Date"));
    m_panels[8]->setAccessibleName(tr("Time"));

    connect(&status, &StatusText::textChanged, m_panels[1], &QLabel::setText);

    showDateAndTime();
    connect(m_clockTimer, &QTimer::timeout, this, &MainStatusBar::showDateAndTime);
    m_clockTimer->start(1000);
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
