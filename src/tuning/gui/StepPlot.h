#pragma once

#include "tuning/PlotView.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>
#include <QVector>
#include <QWidget>
#include <functional>
#include <optional>

// Picture1, the step-response plot: the captured current over the sample
// index on a fixed grid background, with the zero line, the reference line at
// the test current and the zoom rectangle. It draws only at a tick (the
// window's 100 ms timer) or, for the background, whenever it is painted; a
// drawing stays until the next tick replaces it.
//
// Mouse: a left drag zooms into the dragged rectangle, a left click steps one
// view out, a right click returns to the full view; all of it only while
// mouseAllowed() says so (no exchange of the window running). A left press on
// a cursor line drags that cursor instead, under the same rule. Fit zooms to
// the drawn responses through the same view stack.
class StepPlot : public QWidget {
    Q_OBJECT
public:
    static constexpr int plotWidth = 437;
    static constexpr int plotHeight = 206;

    static const QColor backgroundFill;
    static const QColor verticalGrid;
    static const QColor horizontalGrid;
    static const QColor frameGray;
    static const QColor curveColor;
    static const QColor previousCurveColor;
    static const QColor zoomRectangleColor;
    static const QColor zeroLineColor;
    static const QColor referenceLineColor;
    static const QColor settlingBandColor;
    static const QColor settlingBandFill;
    static const QColor cursorColor;

    // A further curve drawn under the capture, with its entry in the legend.
    struct Overlay {
        QVector<float> samples;
        QColor color;
        bool dashed = false;
        QString label;
        bool legendOnly = false; // an entry of the legend for a curve drawn otherwise
    };

    explicit StepPlot(QWidget *parent = nullptr);

    void setMouseAllowed(std::function<bool()> allowed) { m_mouseAllowed = std::move(allowed); }
    void setTestCurrentSource(std::function<float()> source) { m_testCurrent = std::move(source); }

    // A new capture: view 0 becomes the full view and the coordinate system
    // follows at once; the drawing changes at the next tick. Its name in the
    // legend goes with the capture it named.
    void setCapture(const QVector<float> &stepResponse, float plotSpan);
    // Names the capture in the legend's first entry ("7: Kp 2523 Ki 1000, in the drive").
    void setCaptureLabel(const QString &label);
    const QString &captureLabel() const { return m_captureLabel; }

    // Drawn from the next tick on, in the view in use like the capture:
    // further curves (runs kept in the history), the +-2 % band around a
    // level, and the cursors A and B at samples.
    void setOverlays(QList<Overlay> overlays);
    void setSettlingBand(std::optional<float> level);
    void setCursors(std::optional<double> a, std::optional<double> b);
    // The time of one sample, for the time axis; none where it is not known.
    void setSamplePeriodMs(std::optional<double> periodMs) { m_samplePeriodMs = periodMs; }
    std::optional<double> samplePeriodMs() const { return m_samplePeriodMs; }
    // Pushes the view that shows the drawn responses with a margin
    // (PlotFit) and draws it at once; false when there is nothing to fit or
    // the stack is full.
    bool fit();
    const QList<Overlay> &overlays() const { return m_overlays; }
    // The response a model predicts, drawn with the overlays until replaced.
    void setPrediction(std::optional<Overlay> prediction);
    const std::optional<Overlay> &prediction() const { return m_prediction; }
    std::optional<float> settlingBandLevel() const { return m_bandLevel; }
    std::optional<double> cursorA() const { return m_cursorA; }
    std::optional<double> cursorB() const { return m_cursorB; }

    // One redraw: clears the drawing and draws the view in use.
    void tick();

    const PlotView &views() const { return m_views; }
    // Whether a tick has drawn, and the view it drew (the coordinate system in use).
    bool hasDrawn() const { return m_drawing.has_value(); }
    PlotView::View drawnView() const;
    const QVector<float> &stepResponse() const { return m_stepResponse; }
    // From widget position to the plot's coordinates, in the coordinate
    // system set by the last tick or capture.
    QPointF toUser(const QPointF &position) const;
    QPointF toWidget(const QPointF &user) const;

    // The legend's entries that the plot shows and the first one shown
    // (the wheel over a legend that does not fit scrolls it).
    int legendFirstShown() const { return m_legendFirst; }
    int legendRowsShown() const { return m_legendShown; }

signals:
    // A tick drew the plot (the axes follow).
    void drawn();
    // A new capture is in place (a Start's, a search's step test, or a run shown again).
    void captureChanged();
    // A cursor line was dragged to this sample (0: A, 1: B).
    void cursorDragged(int cursor, int sample);
    // The pointer is over the plot at this sample and current.
    void pointerAt(double sample, double amperes);
    void pointerLeft();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    struct Scale {
        double left = 0;
        double top = 0;
        double width = 1;
        double height = 1;
    };
    // What the last tick drew.
    struct Drawing {
        Scale scale;
        PlotView::View view;
        QVector<float> response;
        QVector<float> previous;
        QList<Overlay> overlays;
        QImage legend;
        std::optional<float> bandLevel;
        std::optional<double> cursorA;
        std::optional<double> cursorB;
        float testCurrent = 0;
        bool dragging = false;
        QPointF pressCorner;
        QPointF dragCorner;
        int curveWidth = 1;
    };

    void paintBackground(QPainter &painter) const;
    void paintDrawing(QPainter &painter, const Drawing &drawing) const;
    void paintCursors(QPainter &painter, const Drawing &drawing) const;
    void paintBand(QPainter &painter, const QTransform &transform, float level) const;
    // The legend at the top right: columns of entries from the right, at
    // most three fifths of the plot wide; entries beyond that are scrolled to.
    QImage legendOf(const QList<Overlay> &overlays);
    // The cursor (0 or 1) whose line is within reach of this widget column.
    std::optional<int> cursorAt(double x) const;
    QList<QVector<float>> drawnCurves() const;
    bool mouseAllowed() const { return !m_mouseAllowed || m_mouseAllowed(); }

    PlotView m_views;
    QVector<float> m_stepResponse;
    QVector<float> m_previousResponse;
    QList<Overlay> m_overlays;
    std::optional<Overlay> m_prediction;
    QString m_captureLabel;
    QList<Overlay> shownOverlays() const;
    QImage m_legend;
    std::optional<float> m_bandLevel;
    std::optional<double> m_cursorA;
    std::optional<double> m_cursorB;
    // Until the first capture the plot measures in twips, top-left origin.
    Scale m_scale {0, 0, 6555, 3090};
    std::function<bool()> m_mouseAllowed;
    std::function<float()> m_testCurrent;
    std::optional<Drawing> m_drawing;
    int m_lineWidth = 1;
    std::optional<double> m_samplePeriodMs;
    std::optional<int> m_draggedCursor;
    int m_legendFirst = 0;
    int m_legendShown = 0;
};
