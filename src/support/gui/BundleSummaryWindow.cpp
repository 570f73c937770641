/*
 * A read-only window that shows a reopened bundle's summary text; it deletes itself when closed,
 * and text returns what it shows.
 */
#include "support/gui/BundleSummaryWindow.h"

#include "shell/Twips.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

BundleSummaryWindow::BundleSummaryWindow(const QString &fileName, const QString &summary, QWidget *parent)
    : QWidget(parent)
    , m_text(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("bundleSummary"));
    setWindowTitle(tr("Support bundle %1").arg(fileName));
    setAttribute(Qt::WA_DeleteOnClose);
    // Size and position are given in twips and converted by twipsSize and twipsPoint.
    resize(twipsSize(9600, 6000));
    move(twipsPoint(1200, 600));

    m_text->setObjectName(QStringLiteral("bundleSummaryText"));
    m_text->setAccessibleName(tr("Contents of the support bundle"));
    m_text->setReadOnly(true);
    // A fixed font without wrapping keeps README's padded file columns aligned.
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_text->setPlainText(summary);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_text);
}

QString BundleSummaryWindow::text() const
{
    return m_text->toPlainText();
}
