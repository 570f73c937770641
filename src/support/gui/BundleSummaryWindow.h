#pragma once

#include <QWidget>

class QPlainTextEdit;

// What an opened support bundle holds: its README, the fault history and the
// link's figures, and the list of its files, read-only.
class BundleSummaryWindow final : public QWidget {
    Q_OBJECT
public:
    BundleSummaryWindow(const QString &fileName, const QString &summary, QWidget *parent = nullptr);

    QString text() const;

private:
    QPlainTextEdit *m_text;
};
