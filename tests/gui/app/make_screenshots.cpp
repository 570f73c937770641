// Makes the README's pictures of the tuning workbench, offscreen and in
// virtual time against the simulated drive: the current-loop plot with three
// runs, the settling band and both cursors, and the main window with the
// history and "Tune to target…" beside the current-loop window.
// Usage: make_screenshots DIR   (writes DIR/plot.png and DIR/workbench.png)
#include "ProgramWindowsRig.h"

#include "tuning/gui/GainSearchWindow.h"
#include "tuning/gui/StepHistoryModel.h"
#include "tuning/gui/StepHistoryWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QSpinBox>
#include <QTableView>

#include <cstdio>

namespace {
bool save(QWidget *widget, const QString &path, QRect part = QRect(QPoint(0, 0), QSize(-1, -1)))
{
    const bool saved = widget->grab(part).save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(QDir::toNativeSeparators(path)));
    return saved;
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: make_screenshots DIR\n", stderr);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));

    ProgramWindowsRig program;
    program.samplePeriodMs = 0.025; // the simulated drive's sample period
    program.start(QSize(1920, 1080));
    program.rig.main->findChild<QWidget *>(QStringLiteral("Form2"))->parentWidget()->close();
    auto *window = program.open<CurrentLoopWindow>(3, QStringLiteral("Form1"));
    if (!window) {
        std::fputs("make_screenshots: the current-loop window did not open\n", stderr);
        return 1;
    }
    const auto start = [&](const char *kp, const char *ki) {
        window->findChild<QLineEdit *>(QStringLiteral("Text1(0)"))->setText(QLatin1String(kp));
        window->findChild<QLineEdit *>(QStringLiteral("Text1(1)"))->setText(QLatin1String(ki));
        window->findChild<QLineEdit *>(QStringLiteral("Text1(2)"))->setText(QStringLiteral("1"));
        window->findChild<QPushButton *>(QStringLiteral("Command1"))->click();
        program.run(3000);
    };
    start("600", "150");
    start("3000", "1000");
    start("1000", "200");

    auto *workbench = window->findChild<TuningWorkbench *>(QStringLiteral("tuningWorkbench"));
    StepHistoryWindow *history = workbench->showHistory();
    QAbstractItemModel *model = history->findChild<QTableView *>(QStringLiteral("stepHistoryTable"))->model();
    for (int row : {0, 1})
        model->setData(model->index(row, StepHistoryModel::Draw), Qt::Checked, Qt::CheckStateRole);
    history->select(program.stepHistory.idAt(2));
    history->findChild<QCheckBox *>(QStringLiteral("settlingBand"))->setChecked(true);
    history->findChild<QCheckBox *>(QStringLiteral("cursors"))->setChecked(true);
    history->findChild<QSpinBox *>(QStringLiteral("cursorA"))->setValue(5);
    history->findChild<QSpinBox *>(QStringLiteral("cursorB"))->setValue(20);
    workbench->showSearch();
    window->plot()->tick();
    window->findChild<QPushButton *>(QStringLiteral("fitView"))->click();
    program.run(200);

    bool saved = save(window, dir.filePath(QStringLiteral("plot.png")));
    // The part of the main window that holds the three windows.
    QMainWindow *main = program.rig.main.get();
    QRect part;
    for (QMdiSubWindow *frame : main->findChild<QMdiArea *>()->subWindowList()) {
        if (frame->isVisible())
            part |= QRect(frame->mapTo(main, QPoint(0, 0)), frame->size());
    }
    part = part.adjusted(-12, -12, 12, 12).intersected(main->rect());
    saved = save(main, dir.filePath(QStringLiteral("workbench.png")), part) && saved;
    program.stop();
    return saved ? 0 : 1;
}
