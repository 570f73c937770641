#pragma once

#include <QColor>
#include <QWidget>

// One indicator of the error trace grid: a filled circle with a black border,
// red where a fault is recorded and green where none is. Its accessible name
// and tooltip say the same in words, so the grid reads without colour.
class FaultIndicator : public QWidget {
    Q_OBJECT
public:
    static const QColor recordedColor;
    static const QColor noneColor;

    // number = 16 x record + row
    FaultIndicator(int number, QWidget *parent = nullptr);

    int number() const { return m_number; }
    int record() const { return m_number / 16; }
    int row() const { return m_number % 16; }

    QColor fillColor() const { return m_fill; }
    bool isRecorded() const { return m_fill == recordedColor; }
    void setRecorded(bool recorded);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void describe();

    int m_number;
    QColor m_fill = noneColor;
};
