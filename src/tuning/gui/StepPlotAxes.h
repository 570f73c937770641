#pragma once

#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

class StepPlot;

// The numbered axes of the step-response plot, drawn around it and never on
// it: current in amperes to its left, samples (and milliseconds where the
// sample period is known) under it, each tick marked on the plot's edge from
// outside, the axis titles in the corners. The axes show the view the plot
// drew at its last tick, so they follow every zoom, step out and Fit.
//
// The widget lies under the plot (a sibling of it in the same parent) and
// covers the plot's area with margins to its left, above and under it.
class StepPlotAxes : public QWidget {
    Q_OBJECT
public:
    static constexpr int leftMargin = 56;
    static constexpr int topMargin = 14;
    static constexpr int bottomMargin = 16;
    static constexpr int tickLength = 3;

    // A text the axes draw and where, in the widget's coordinates.
    enum class Axis { Title, Current, Time };
    struct Label {
        QString text;
        QRect place;
        Axis axis = Axis::Title;
        int tickAt = 0; // the tick's pixel along its axis
    };

    StepPlotAxes(StepPlot *plot, QWidget *parent);

    // Places the axes around the plot where it now lies in the parent.
    void follow();
    // What the last paint drew (for readers that cannot see it).
    const QList<Label> &labels() const { return m_labels; }
    // The same as the next paint will draw it.
    QList<Label> layoutLabels() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect plotRect() const;

    QPointer<StepPlot> m_plot;
    QList<Label> m_labels;
};
