// The step-response plot's redraw (one DataSource tick: the drawing taken
// from the view in use, then painted) with a 200-sample capture and the
// previous capture behind it, at the full view and zoomed into a few samples.
// Figures only: nothing passes or fails. Usage: bench_plot [redraws]
#include "BenchFigures.h"

#include "tuning/gui/StepPlot.h"
#include "tuning/gui/StepPlotAxes.h"
#include "tuning/gui/StepPlotColours.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <cmath>
#include <ctime>

namespace {
// A second-order step response with a little overshoot, in amperes.
QVector<float> stepResponse(float amperes, float noise)
{
    QVector<float> samples(200);
    for (int t = 0; t < samples.size(); ++t) {
        const double settle = 1.0 - std::exp(-t / 6.0) * std::cos(t / 5.0);
        samples[t] = float(amperes * settle + noise * std::sin(t * 12.9898));
    }
    return samples;
}

double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

// Wall time of each redraw; with cpuMs, also the CPU time the thread spent
// on it, which a busy machine's other processes do not add to.
std::vector<double> redraws(StepPlot &plot, int count, std::vector<double> *cpuMs = nullptr, StepPlotAxes *axes = nullptr)
{
    std::vector<double> lastedMs;
    lastedMs.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        QElapsedTimer one;
        one.start();
        const double cpuBefore = threadCpuMs();
        plot.tick();
        plot.repaint();
        if (axes)
            axes->repaint();
        lastedMs.push_back(one.nsecsElapsed() / 1e6);
        if (cpuMs)
            cpuMs->push_back(threadCpuMs() - cpuBefore);
    }
    return lastedMs;
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? qMax(10, QString::fromLocal8Bit(argv[1]).toInt()) : 1000;

    // As in the current-loop window: the plot with its axes around it.
    QWidget window;
    window.resize(600, 260);
    StepPlot plot(&window);
    plot.move(StepPlotAxes::leftMargin, StepPlotAxes::topMargin);
    StepPlotAxes axes(&plot, &window);
    plot.setTestCurrentSource([] { return 2.0f; });
    plot.setSamplePeriodMs(0.025);
    window.show();
    plot.setCapture(stepResponse(1.9f, 0.02f), 6.0f);
    plot.setCapture(stepResponse(2.0f, 0.01f), 6.0f); // the first one is drawn faintly behind
    QCoreApplication::processEvents();

    printFigure(QStringLiteral("Plot redraw, 200 samples, full view (%1 redraws)").arg(count),
                spread(redraws(plot, count), "ms", 3));

    // Ten runs of the history drawn over it, the reference dashed, with the
    // numbered axes, the settling band and both cursors: the workbench at its busiest.
    QList<StepPlot::Overlay> runs;
    for (int i = 0; i < 10; ++i) {
        runs.append({stepResponse(1.8f + 0.03f * float(i), 0.01f), StepPlotColours::ofRun(i + 1), i == 0,
                     QStringLiteral("%1: Kp %2 Ki 200").arg(i + 1).arg(800 + 100 * i)});
    }
    plot.setOverlays(runs);
    plot.setSettlingBand(2.0f);
    plot.setCursors(20, 120);
    std::vector<double> cpu;
    printFigure(QStringLiteral("Plot redraw with ten runs drawn, the axes, the band and both cursors, full view (%1 redraws)").arg(count),
                spread(redraws(plot, count, &cpu, &axes), "ms", 3));
    printFigure(QStringLiteral("The same redraw, CPU time of the drawing thread"), spread(cpu, "ms", 3));
    plot.setOverlays({});
    plot.setSettlingBand(std::nullopt);
    plot.setCursors(std::nullopt, std::nullopt);

    // Zoom into samples 10 to 30 by a left drag, as the user does.
    const QPoint from = plot.toWidget({10.0, 2.6}).toPoint();
    const QPoint to = plot.toWidget({30.0, 1.4}).toPoint();
    QTest::mousePress(&plot, Qt::LeftButton, {}, from);
    QTest::mouseMove(&plot, to);
    QTest::mouseRelease(&plot, Qt::LeftButton, {}, to);
    printFigure(QStringLiteral("Plot redraw, zoomed to view %1 (samples %2 to %3)")
                    .arg(plot.views().viewLevel())
                    .arg(plot.views().current().viewLeft)
                    .arg(plot.views().current().right()),
                spread(redraws(plot, count), "ms", 3));
    return 0;
}
