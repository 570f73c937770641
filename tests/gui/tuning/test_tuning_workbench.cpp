#include "../params/FakeFileDialogs.h"
#include "AnsweringQuestions.h"
#include "CurrentLoopWindowRig.h"
#include "params/Numbers.h"
#include "shell/Twips.h"
#include "tuning/StepHistory.h"
#include "tuning/gui/GainSearchWindow.h"
#include "tuning/gui/StepHistoryModel.h"
#include "tuning/gui/StepHistoryWindow.h"
#include "tuning/gui/TuningWorkbench.h"

#include <QCheckBox>
#include <QFile>
#include <QImage>
#include "tuning/StepHistoryFile.h"

#include <QLabel>
#include <QProgressBar>
#include <QSet>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <vector>

namespace {
// The tuning window with its workbench, against the simulated drive in virtual time.
struct WorkbenchRig : CurrentLoopWindowRig {
    StepHistory history;
    AnsweringQuestions questions;
    FakeFileDialogs dialogs;
    TuningWorkbench *workbench = nullptr;
    QPointer<StepHistoryWindow> historyShown;
    QPointer<GainSearchWindow> searchShown;

    WorkbenchRig()
    {
        window->setFileDialogs(&dialogs);
        workbench = TuningWorkbench::attach(*window, {history, values, messages, questions, dialogs});
    }
    // The history outlives the windows, as in the program.
    ~WorkbenchRig() { delete window; }

    bool startWith(const QString &kp, const QString &ki, const QString &current)
    {
        setText(0, kp);
        setText(1, ki);
        setText(2, current);
        return startAndSettle();
    }
    StepHistoryWindow *historyWindow()
    {
        if (!historyShown)
            historyShown = workbench->showHistory();
        return historyShown;
    }
    QTableView *table() { return historyWindow()->findChild<QTableView *>(QStringLiteral("stepHistoryTable")); }
    QString cell(int row, int column) { return table()->model()->index(row, column).data().toString(); }
    QPushButton *historyButton(const char *name) { return historyWindow()->findChild<QPushButton *>(QLatin1String(name)); }

    GainSearchWindow *search()
    {
        if (!searchShown)
            searchShown = workbench->showSearch();
        return searchShown;
    }
    template<typename T>
    T *inSearch(const char *name) { return search()->findChild<T *>(QLatin1String(name)); }
    bool runSearch(int maxTests = 20)
    {
        inSearch<QSpinBox>("maxTests")->setValue(maxTests);
        inSearch<QPushButton>("runSearch")->click();
        return settle(120000);
    }
    CurrentLoopGains ramGains() { return {model().ram(0), model().ram(1)}; }
    // Step tests started: register 2 <- 1.
    int writesTo2() const { return int(requests().count(write(2, 1))); }
    // Requests sent from index `from` on.
    QList<Request> requestsFrom(int from) { return requests().mid(from); }
};

QVector<float> constant(float amperes)
{
    return QVector<float>(200, amperes);
}

// A user action on the tuning window or its workbench, with the registers it may write.
struct UserAction {
    const char *name;
    QSet<int> registers;
    std::function<void(WorkbenchRig &)> act;
    int requests = 0; // put on the line when it runs alone (as a first action: the points tried)
};

void enterKp(WorkbenchRig &rig)
{
    if (rig.box(0)->isReadOnly() || !rig.box(0)->isEnabled())
        return;
    rig.setText(0, QStringLiteral("1600")); // not the history run's 1500
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(rig.box(0), &enter);
}

// Start writes Kp, Ki, the test current and the start command; Auto the
// drive's tuning and the end of test mode; the search the gains, the test
// current and the start command of its step tests (points tried: the gain
// reads and its first step test); "Use these gains" Kp and Ki.
const std::vector<UserAction> &userActions()
{
    static const std::vector<UserAction> actions {
        {"Start", {0, 1, 4, 2}, [](WorkbenchRig &rig) { rig.button("Command1")->click(); }, 5},
        {"Auto", {97, 2}, [](WorkbenchRig &rig) { rig.button("Command2")->click(); }, 4},
        {"Enter Kp", {0}, enterKp, 1},
        {"close", {2}, [](WorkbenchRig &rig) { rig.window->close(); }, 0},
        {"Tune to target", {0, 1, 4, 2}, [](WorkbenchRig &rig) { rig.inSearch<QPushButton>("runSearch")->click(); }, 7},
        {"Use these gains", {0, 1}, [](WorkbenchRig &rig) { rig.historyButton("useGains")->click(); }, 2},
    };
    return actions;
}

bool isWorkbenchAction(int index)
{
    return index >= 4;
}
} // namespace

class TuningWorkbenchTest : public QObject {
    Q_OBJECT
private slots:
    // The workbench's buttons sit beside the plot; no documented control moves.
    void documentedControlsKeepTheirPlaces()
    {
        WorkbenchRig rig;
        const struct {
            QString name;
            QRect place;
        } documented[] = {
            {"Picture1", twipsRect(840, 360, 6555, 3090)}, {"Text1(0)", twipsRect(1080, 4260, 1335, 360)},
            {"Text1(1)", twipsRect(3600, 4260, 1335, 360)}, {"Text1(2)", twipsRect(6720, 4260, 1335, 360)},
            {"Command1", twipsRect(1080, 4800, 3015, 525)}, {"Command2", twipsRect(4800, 4800, 3015, 525)},
        };
        const QList<QWidget *> added {rig.workbench->historyButton(), rig.workbench->searchButton()};
        QCOMPARE(rig.workbench->historyButton()->text(), QStringLiteral("History\u2026"));
        QCOMPARE(added[1]->accessibleName(), QStringLiteral("Tune to target\u2026"));
        QList<QWidget *> others = {rig.button("exportCsv"), rig.button("exportPicture")};
        for (const auto &control : documented) {
            auto *widget = rig.window->findChild<QWidget *>(control.name);
            QVERIFY2(widget, qPrintable(control.name));
            QCOMPARE(widget->geometry(), control.place);
            others << widget;
        }
        for (QWidget *button : added) {
            QVERIFY(rig.window->rect().contains(button->geometry()));
            QVERIFY(button->isVisible());
            for (QWidget *other : others)
                QVERIFY2(!button->geometry().intersects(other->geometry()), qPrintable(other->objectName()));
        }
    }

    void everyStartIsKeptWithItsGains()
    {
        WorkbenchRig rig;
        QVERIFY(rig.startWith(QStringLiteral("800"), QStringLiteral("100"), QStringLiteral("1.5")));
        QVERIFY(rig.startWith(QStringLiteral("1200"), QStringLiteral("0"), QStringLiteral("1")));
        QCOMPARE(rig.history.runCount(), 2);
        const StepRun &first = rig.history.runAt(0);
        QCOMPARE(first.kp, 800.0f);
        QCOMPARE(first.ki, 100.0f);
        QCOMPARE(first.testCurrent, 1.5f);
        QCOMPARE(first.source, QStringLiteral("Start"));
        QVERIFY(first.metrics.riseSamples && first.metrics.overshootPercent && first.metrics.steadyStateError);
        QVERIFY(std::abs(first.taken.secsTo(QDateTime::currentDateTimeUtc())) < 60);
        const StepRun &second = rig.history.runAt(1);
        QCOMPARE(second.ki, 0.0f);
        // The capture as the drive holds it in registers 5 to 204.
        QCOMPARE(second.stepResponse.size(), 200);
        QCOMPARE(second.stepResponse[100], qint16(rig.model().ram(105)) / 1024.0f);

        QCOMPARE(rig.cell(0, StepHistoryModel::Kp), QStringLiteral("800"));
        QCOMPARE(rig.cell(1, StepHistoryModel::Source), QStringLiteral("Start"));
        QCOMPARE(rig.cell(0, StepHistoryModel::Rise), QString::number(double(*first.metrics.riseSamples), 'f', 1));
    }

    // Ticked runs are drawn in their colours, the reference dashed, and the
    // other rows show their figures as differences from the reference.
    void ticksAndTheReference()
    {
        WorkbenchRig rig;
        QVERIFY(rig.startWith(QStringLiteral("800"), QStringLiteral("100"), QStringLiteral("1")));
        QVERIFY(rig.startWith(QStringLiteral("2000"), QStringLiteral("300"), QStringLiteral("1")));
        QAbstractItemModel *model = rig.table()->model();
        QVERIFY(model->setData(model->index(0, StepHistoryModel::Draw), Qt::Checked, Qt::CheckStateRole));
        rig.table()->selectRow(1);
        rig.historyButton("makeReference")->click();

        const QList<StepPlot::Overlay> overlays = rig.plot()->overlays();
        QCOMPARE(overlays.size(), 2);
        QVERIFY(!overlays[0].dashed);
        QVERIFY(overlays[1].dashed);
        QVERIFY(overlays[0].color != overlays[1].color);
        QCOMPARE(overlays[0].samples, rig.history.runAt(0).stepResponse);
        QVERIFY(overlays[1].label.contains(QStringLiteral("Kp 2000 Ki 300")));

        const double difference = double(*rig.history.runAt(0).metrics.riseSamples - *rig.history.runAt(1).metrics.riseSamples);
        QVERIFY(difference > 0); // the lower Kp rises more slowly
        QCOMPARE(rig.cell(0, StepHistoryModel::Rise), QStringLiteral("+") + QString::number(difference, 'f', 1));
        QVERIFY(rig.cell(1, StepHistoryModel::Number).contains(QStringLiteral("reference")));

        rig.historyButton("noReference")->click();
        QCOMPARE(rig.plot()->overlays().size(), 1);
        QCOMPARE(rig.cell(0, StepHistoryModel::Rise), QString::number(double(*rig.history.runAt(0).metrics.riseSamples), 'f', 1));
    }

    // A run from the history is drawn in the view in use, zoomed like the capture.
    void overlaysFollowTheZoom()
    {
        WorkbenchRig rig;
        QVERIFY(rig.startWith(QStringLiteral("1000"), QStringLiteral("200"), QStringLiteral("1")));
        const int id = rig.history.add(StepRun::of(constant(0.5f), 1, 1, 1, QStringLiteral("file")));
        QAbstractItemModel *model = rig.table()->model();
        QVERIFY(model->setData(model->index(rig.historyWindow()->model()->rowOf(id), StepHistoryModel::Draw), Qt::Checked,
                               Qt::CheckStateRole));
        const QColor colour = StepHistoryModel::colourOf(id);
        const auto rowOfColour = [&] {
            rig.plot()->tick();
            const QImage image = rig.plot()->grab().toImage();
            for (int y = 2; y < image.height() - 2; ++y) {
                if (image.pixelColor(50, y) == colour)
                    return y;
            }
            return -1;
        };
        // Full view: +3 A at the top, -3 A at the bottom of 206 pixels.
        QVERIFY(std::abs(rowOfColour() - 86) <= 1);
        // A drag from (60, 0.7 A) to (150, 0.3 A) puts 0.5 A about the middle.
        const QPoint from = rig.plot()->toWidget({60, 0.7}).toPoint();
        const QPoint to = rig.plot()->toWidget({150, 0.3}).toPoint();
        QTest::mousePress(rig.plot(), Qt::LeftButton, {}, from);
        QTest::mouseMove(rig.plot(), to);
        QTest::mouseRelease(rig.plot(), Qt::LeftButton, {}, to);
        QCOMPARE(rig.plot()->views().viewLevel(), 1);
        const PlotView::View view = rig.plot()->views().current();
        const double expected = (view.viewTop - 0.5) / -view.viewHeight * StepPlot::plotHeight;
        QVERIFY(std::abs(expected - 103) < 5);
        const int zoomedRow = rowOfColour();
        QVERIFY2(std::abs(zoomedRow - expected) <= 1.5, qPrintable(QStringLiteral("%1 for %2").arg(zoomedRow).arg(expected)));
    }

    // The band around the selected run's test current; the cursors set in
    // their boxes or dragged on the plot, read for the capture and every
    // drawn run, in a box that never makes the window grow.
    void bandAndCursors()
    {
        WorkbenchRig rig;
        QVERIFY(rig.startWith(QStringLiteral("1000"), QStringLiteral("200"), QStringLiteral("1")));
        QVERIFY(rig.startWith(QStringLiteral("400"), QStringLiteral("100"), QStringLiteral("1.5")));
        StepHistoryWindow *history = rig.historyWindow();
        rig.table()->selectRow(0);
        history->findChild<QCheckBox *>(QStringLiteral("settlingBand"))->setChecked(true);
        QCOMPARE(rig.plot()->settlingBandLevel(), std::optional<float>(1.0f));
        rig.table()->selectRow(1);
        QCOMPARE(rig.plot()->settlingBandLevel(), std::optional<float>(1.5f));

        const QSize before = history->size();
        QAbstractItemModel *model = rig.table()->model();
        QVERIFY(model->setData(model->index(0, StepHistoryModel::Draw), Qt::Checked, Qt::CheckStateRole));
        history->findChild<QCheckBox *>(QStringLiteral("cursors"))->setChecked(true);
        history->findChild<QSpinBox *>(QStringLiteral("cursorA"))->setValue(10);
        history->findChild<QSpinBox *>(QStringLiteral("cursorB"))->setValue(50);
        QCOMPARE(rig.plot()->cursorA(), std::optional<double>(10));
        QCOMPARE(rig.plot()->cursorB(), std::optional<double>(50));
        const auto amperes = [](float value) { return QString::number(double(value), 'f', 3) + QStringLiteral(" A"); };
        const auto difference = [](float value) {
            return (value >= 0 ? QStringLiteral("+") : QStringLiteral("\u2212")) + QString::number(std::abs(double(value)), 'f', 3)
                + QStringLiteral(" A");
        };
        const QVector<float> &first = rig.history.runAt(0).stepResponse;
        const QVector<float> &capture = rig.history.runAt(1).stepResponse;
        QStringList expected {
            QStringLiteral("A: sample 10   B: sample 50   B\u2212A: 40 samples"),
            QStringLiteral("Capture: A %1   B %2   B\u2212A %3").arg(amperes(capture[10]), amperes(capture[50]), difference(capture[50] - capture[10])),
            QStringLiteral("Run 1: A %1   B %2   B\u2212A %3").arg(amperes(first[10]), amperes(first[50]), difference(first[50] - first[10])),
        };
        auto *readout = history->findChild<QLabel *>(QStringLiteral("cursorReadout"));
        QCOMPARE(readout->text(), expected.join(QLatin1Char('\n')));
        QCOMPARE(history->size(), before);

        // Dragging B's line on the plot moves it and its box; no zoom.
        rig.plot()->tick();
        const QPointF from(rig.plot()->toWidget({50, 0}).x(), 100);
        const QPointF to(rig.plot()->toWidget({80, 0}).x(), 120);
        QTest::mousePress(rig.plot(), Qt::LeftButton, {}, from.toPoint());
        QTest::mouseMove(rig.plot(), to.toPoint());
        QTest::mouseRelease(rig.plot(), Qt::LeftButton, {}, to.toPoint());
        QCOMPARE(history->findChild<QSpinBox *>(QStringLiteral("cursorB"))->value(), 80);
        QCOMPARE(rig.plot()->cursorB(), std::optional<double>(80));
        QCOMPARE(rig.plot()->views().viewLevel(), 0);
        QVERIFY(readout->text().startsWith(QStringLiteral("A: sample 10   B: sample 80   B\u2212A: 70 samples")));
    }

    // "Use these gains" asks, then writes Kp and Ki with the exchanges of an Enter.
    void useTheseGains()
    {
        WorkbenchRig rig;
        QVERIFY(rig.startWith(QStringLiteral("800"), QStringLiteral("0"), QStringLiteral("1")));
        QVERIFY(rig.startWith(QStringLiteral("1500"), QStringLiteral("300"), QStringLiteral("1")));
        rig.table()->selectRow(0);

        rig.questions.answer = false;
        int sent = int(rig.requests().size());
        rig.historyButton("useGains")->click();
        QVERIFY(rig.settle());
        QCOMPARE(rig.questions.asked, QStringList {QStringLiteral("Write Kp 800 and Ki 0 of run 1 to the drive's RAM?")});
        QCOMPARE(rig.requests().size(), sent);

        rig.questions.answer = true;
        rig.historyButton("useGains")->click();
        QVERIFY(rig.settle());
        const QList<CurrentLoopWindowRig::Request> written = rig.requestsFrom(sent);
        QCOMPARE(written.size(), 2);
        QCOMPARE(written[0], CurrentLoopWindowRig::write(0, 800));
        QCOMPARE(written[1], CurrentLoopWindowRig::write(1, 0)); // the run's Ki, not raised to 1
        // Each write waits 7 ms after its request and 7 ms after its reply, as an Enter does.
        const qint64 gap = written[1].firstByteMs - written[0].firstByteMs;
        QVERIFY2(gap >= 23 && gap <= 27, qPrintable(QString::number(gap)));
        QCOMPARE(rig.ramGains(), (CurrentLoopGains {800, 0}));
        QCOMPARE(rig.text(0), QStringLiteral("800"));
        QCOMPARE(rig.text(1), QStringLiteral("0"));
        QVERIFY(rig.button("Command1")->isEnabled());
        QCOMPARE(rig.status.text(), QStringLiteral("Communication Over\uFF01"));

        // A Start clicked while the gains are written runs after them, with them.
        rig.table()->selectRow(1);
        sent = int(rig.requests().size());
        rig.historyButton("useGains")->click();
        QVERIFY(rig.button("Command1")->isEnabled());
        QVERIFY(!rig.button("Command2")->isEnabled());
        rig.button("Command1")->click();
        QVERIFY(rig.settle());
        const QList<CurrentLoopWindowRig::Request> after = rig.requestsFrom(sent);
        QVERIFY(after.size() > 2);
        QCOMPARE(after[0], CurrentLoopWindowRig::write(0, 1500));
        QCOMPARE(after[1], CurrentLoopWindowRig::write(1, 300));
        QVERIFY(after.mid(2).contains(CurrentLoopWindowRig::write(2, 1)));
        QCOMPARE(rig.history.runCount(), 3);
        QCOMPARE(rig.history.runAt(2).kp, 1500.0f);
        QCOMPARE(rig.history.runAt(2).ki, 300.0f);
    }

    void historySavesAndOpens()
    {
        WorkbenchRig rig;
        QVERIFY(rig.startWith(QStringLiteral("900"), QStringLiteral("150"), QStringLiteral("1")));
        QTemporaryDir dir;
        rig.dialogs.answer = dir.filePath(QStringLiteral("runs.json"));
        rig.historyButton("saveHistory")->click();
        QVERIFY(QFile::exists(rig.dialogs.answer));
        QCOMPARE(rig.dialogs.filters.last(), QStringLiteral("Step history (*.json);;All Files (*)"));

        const StepRun saved = rig.history.runAt(0);
        rig.history.clear();
        rig.historyButton("openHistory")->click();
        QCOMPARE(rig.history.runCount(), 1);
        QCOMPARE(rig.history.runAt(0).stepResponse, saved.stepResponse);
        QCOMPARE(rig.history.runAt(0).kp, 900.0f);
        // Opened, not taken: the table says so.
        QCOMPARE(rig.table()->model()->index(0, 3).data().toString(), QStringLiteral("Start (from file)"));

        // A file's Kp of 0 is written as 1, as a Start would write it.
        StepRun zero = saved;
        zero.kp = 0;
        QFile zeroFile(dir.filePath(QStringLiteral("zero.json")));
        QVERIFY(zeroFile.open(QIODevice::WriteOnly));
        zeroFile.write(StepHistoryFile::write({zero}));
        zeroFile.close();
        rig.history.clear();
        rig.dialogs.answer = zeroFile.fileName();
        rig.historyButton("openHistory")->click();
        rig.table()->selectRow(0);
        rig.questions.answer = true;
        const int sent = int(rig.requests().size());
        rig.historyButton("useGains")->click();
        QVERIFY(rig.settle());
        QCOMPARE(rig.requestsFrom(sent).first(), CurrentLoopWindowRig::write(0, 1));
        QCOMPARE(rig.ramGains(), (CurrentLoopGains {1, 150}));
        rig.history.clear();
        rig.dialogs.answer = dir.filePath(QStringLiteral("runs.json"));
        rig.historyButton("openHistory")->click();

        QFile broken(dir.filePath(QStringLiteral("broken.json")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("Current Loop Proportional Gain= 1000 \r\n");
        broken.close();
        rig.dialogs.answer = broken.fileName();
        rig.historyButton("openHistory")->click();
        QCOMPARE(rig.history.runCount(), 1);
        QCOMPARE(rig.messages.shown.size(), 1);
        QVERIFY(rig.messages.shown[0].text.contains(QStringLiteral("was not opened: not JSON")));
        QCOMPARE(rig.messages.shown[0].title, QStringLiteral("Step history"));
    }

    // The search runs as an operation of the window: Start is disabled, each
    // candidate is drawn, listed and kept; at the end the best is marked and
    // in the drive's RAM; Restore writes the starting gains back.
    void searchFromTheWindow()
    {
        WorkbenchRig rig;
        QCOMPARE(rig.search()->findChild<QDoubleSpinBox *>(QStringLiteral("overshootTarget"))->value(), 5.0);
        rig.inSearch<QSpinBox>("maxTests")->setValue(20);
        rig.inSearch<QPushButton>("runSearch")->click();
        QVERIFY(rig.window->isBusy());
        QVERIFY(!rig.button("Command1")->isEnabled());
        QVERIFY(!rig.button("Command2")->isEnabled());
        QVERIFY(!rig.inSearch<QPushButton>("runSearch")->isEnabled());
        // The gain boxes show the candidates and take no Enter meanwhile.
        const int sentBefore = int(rig.requests().size());
        rig.box(0)->setFocus();
        QTest::keyClicks(rig.box(0), QStringLiteral("77"));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(rig.box(0), &enter);
        QVERIFY(!rig.text(0).contains(QStringLiteral("77")));
        rig.clock.advance(1000); // the first of about three step tests measured
        QVERIFY(!rig.requestsFrom(sentBefore).contains(CurrentLoopWindowRig::write(0, 77)));
        rig.table()->selectRow(0); // a candidate already measured
        QVERIFY(!rig.historyButton("useGains")->isEnabled());
        QVERIFY(rig.window->isBusy());
        QVERIFY(rig.dataSource()->isActive()); // the candidates so far are drawn
        QVERIFY(rig.settle(120000));

        // The identified model and the designed gains are shown, the prediction drawn dashed beside the captures.
        const QString model = rig.inSearch<QLabel>("searchModel")->text();
        QVERIFY2(model.startsWith(QStringLiteral("Model: time constant ")) && model.contains(QStringLiteral("fit residual"))
                     && model.contains(QStringLiteral("Designed: Kp ")),
                 qPrintable(model));
        QVERIFY(rig.plot()->prediction() && rig.plot()->prediction()->dashed);
        QCOMPARE(rig.plot()->prediction()->samples.size(), 200);
        QVERIFY(rig.plot()->prediction()->label.startsWith(QStringLiteral("Predicted: Kp ")));

        auto *candidates = rig.inSearch<QTableWidget>("searchCandidates");
        const int tests = candidates->rowCount();
        QVERIFY(tests >= 3 && tests <= 20);
        QCOMPARE(rig.inSearch<QProgressBar>("searchProgress")->value(), tests);
        QCOMPARE(rig.history.runCount(), tests);
        QCOMPARE(rig.history.runAt(0).source, QStringLiteral("Search"));
        int bestRow = -1;
        for (int row = 0; row < tests; ++row) {
            if (candidates->item(row, 7)->text() == QStringLiteral("best: meets the target"))
                bestRow = row;
        }
        QVERIFY(bestRow >= 0);
        const CurrentLoopGains best {candidates->item(bestRow, 1)->text().toInt(), candidates->item(bestRow, 2)->text().toInt()};
        QCOMPARE(rig.ramGains(), best);
        QCOMPARE(rig.text(0), QString::number(best.kp));
        QVERIFY(rig.button("Command1")->isEnabled());
        QVERIFY(rig.inSearch<QPushButton>("keepGains")->isEnabled());
        QVERIFY(rig.historyButton("useGains")->isEnabled());
        // The result says by which rule the best was chosen.
        const QString result = rig.inSearch<QLabel>("searchResult")->text();
        QVERIFY2(result.contains(QStringLiteral(
                     "Chosen by the rule: the gains that meet the target with overshoot at most 3.3 % come first; among "
                     "them the soonest settling within 2 % (ties within 2 samples or 10 %), then the shortest rise.")),
                 qPrintable(result));

        rig.inSearch<QPushButton>("restoreGains")->click();
        QVERIFY(rig.settle());
        QCOMPARE(rig.ramGains(), (CurrentLoopGains {1000, 200}));
        QCOMPARE(rig.text(1), QStringLiteral("200"));
        QVERIFY(!rig.inSearch<QPushButton>("keepGains")->isEnabled());
        QCOMPARE(rig.model().eeprom(0), quint16(1000));
    }

    // The search lists each step test under its run number of the history;
    // after the search and after Keep the plot shows the run of the gains
    // the drive holds, named so in its legend.
    void searchRunNumbersAndTheDrivesRun()
    {
        WorkbenchRig rig;
        QVERIFY(rig.startWith(QStringLiteral("1000"), QStringLiteral("200"), QStringLiteral("1"))); // run 1
        QVERIFY(rig.runSearch());
        auto *candidates = rig.inSearch<QTableWidget>("searchCandidates");
        QCOMPARE(candidates->horizontalHeaderItem(0)->text(), QStringLiteral("Run"));
        QCOMPARE(rig.history.runCount(), candidates->rowCount() + 1);
        int bestRow = -1;
        for (int row = 0; row < candidates->rowCount(); ++row) {
            const int id = candidates->item(row, 0)->text().toInt();
            QCOMPARE(id, rig.history.idAt(row + 1));
            QCOMPARE(candidates->item(row, 1)->text(), Numbers::shortestText(rig.history.runAt(row + 1).kp));
            if (candidates->item(row, 7)->text() == QStringLiteral("best: meets the target"))
                bestRow = row;
        }
        QVERIFY(bestRow >= 0);
        const CurrentLoopGains best = rig.ramGains();
        // The latest run of the best gains, as the history numbers it.
        int bestId = -1;
        for (int row = 0; row < rig.history.runCount(); ++row) {
            const StepRun &run = rig.history.runAt(row);
            if (run.kp == float(best.kp) && run.ki == float(best.ki))
                bestId = rig.history.idAt(row);
        }
        QVERIFY(bestId > 1);
        const QString label = QStringLiteral("%1: Kp %2 Ki %3, in the drive").arg(bestId).arg(best.kp).arg(best.ki);
        QCOMPARE(rig.plot()->captureLabel(), label);
        QCOMPARE(rig.plot()->stepResponse(), rig.history.find(bestId)->stepResponse);

        rig.inSearch<QPushButton>("keepGains")->click();
        QCOMPARE(rig.plot()->captureLabel(), label);
        QCOMPARE(rig.inSearch<QLabel>("searchResult")->text(),
                 QStringLiteral("The drive holds Kp %1, Ki %2 (run %3, drawn on the plot) in its RAM; Write EEprom in the "
                                "parameter window stores it.").arg(best.kp).arg(best.ki).arg(bestId));

        // A Start after the search draws its own capture, named by its run;
        // Keep then names the gains that Start left in the drive, not the best.
        QVERIFY(rig.runSearch());
        QVERIFY(rig.startWith(QStringLiteral("500"), QStringLiteral("100"), QStringLiteral("1")));
        const int startId = rig.history.idAt(rig.history.runCount() - 1);
        QCOMPARE(rig.plot()->captureLabel(), QStringLiteral("%1: Kp 500 Ki 100").arg(startId));
        rig.inSearch<QPushButton>("keepGains")->click();
        QCOMPARE(rig.ramGains(), (CurrentLoopGains {500, 100}));
        QCOMPARE(rig.plot()->captureLabel(), QStringLiteral("%1: Kp 500 Ki 100, in the drive").arg(startId));
        QVERIFY(rig.inSearch<QLabel>("searchResult")->text().startsWith(
            QStringLiteral("The drive holds Kp 500, Ki 100 (run %1, drawn on the plot)").arg(startId)));
    }

    void cancelWritesTheStartingGainsBack()
    {
        WorkbenchRig rig;
        rig.inSearch<QPushButton>("runSearch")->click();
        while (rig.inSearch<QTableWidget>("searchCandidates")->rowCount() < 2)
            rig.clock.advance(1);
        rig.clock.advance(30); // into the next step test
        rig.inSearch<QPushButton>("cancelSearch")->click();
        QVERIFY(rig.settle());
        QCOMPARE(rig.inSearch<QTableWidget>("searchCandidates")->rowCount(), 2);
        QCOMPARE(rig.ramGains(), (CurrentLoopGains {1000, 200}));
        QVERIFY(rig.inSearch<QLabel>("searchResult")->text().startsWith(QStringLiteral("Cancelled")));
        QVERIFY(rig.button("Command1")->isEnabled());
    }

    // A step test whose exchange gives up ends the search with the documented
    // message; the window is then disabled as after a failed Start. Here the
    // drive stays silent, so writing the starting gains back gives up too.
    void failedExchangeDisablesTheWindow()
    {
        WorkbenchRig rig;
        rig.answerThenDrop(2 + 5 * 2, 1000); // the gain reads and two step tests
        QVERIFY(rig.runSearch());
        QCOMPARE(rig.inSearch<QTableWidget>("searchCandidates")->rowCount(), 2);
        QCOMPARE(rig.messages.texts(), (QStringList {QStringLiteral("Please check connection and restart\uFF01"),
                                                     QStringLiteral("Please check if the communication cable or the drive is ok\uFF01")}));
        QVERIFY(!rig.window->isEnabled());
        QVERIFY(rig.window->hasFailed());
        QVERIFY(rig.inSearch<QLabel>("searchResult")->text().contains(QStringLiteral("may hold other gains")));
        QVERIFY(!rig.inSearch<QPushButton>("runSearch")->isEnabled());
    }

    // The workbench's actions against the window's own and each other: the
    // second comes after each request the first has put on the line. At the
    // end only registers one of the two concerns were written, no message but
    // Auto's was shown, the line is idle, and the boxes show what the drive
    // holds, or the window went out of test mode (a search that a close ended
    // having written the starting gains back).
    void overlappingActions_data()
    {
        QTest::addColumn<int>("firstIndex");
        QTest::addColumn<int>("secondIndex");
        QTest::addColumn<int>("atRequest");
        const auto &actions = userActions();
        for (int f = 0; f < int(actions.size()); ++f) {
            for (int s = 0; s < int(actions.size()); ++s) {
                if (!isWorkbenchAction(f) && !isWorkbenchAction(s))
                    continue; // the window's own pairs are its own tests'
                for (int k = 1; k <= actions[f].requests; ++k)
                    QTest::addRow("%s / %s at %d", actions[f].name, actions[s].name, k) << f << s << k;
            }
        }
    }
    void overlappingActions()
    {
        QFETCH(int, firstIndex);
        QFETCH(int, secondIndex);
        QFETCH(int, atRequest);
        const UserAction &first = userActions()[firstIndex];
        const UserAction &second = userActions()[secondIndex];

        WorkbenchRig rig;
        rig.setText(2, QStringLiteral("1"));
        rig.history.add(StepRun::of(constant(1.0f), 1500, 300, 1.0f, QStringLiteral("Start")));
        rig.table()->selectRow(0);
        rig.inSearch<QSpinBox>("maxTests")->setValue(2);
        const int loadRequests = int(rig.requests().size());
        first.act(rig);
        for (int ms = 0; ms < 10000 && rig.requests().size() < loadRequests + atRequest; ++ms)
            rig.clock.advance(1);
        QCOMPARE(int(rig.requests().size()), loadRequests + atRequest);
        second.act(rig);
        QVERIFY(rig.settle());
        rig.clock.advance(20);

        const QSet<int> allowed = first.registers + second.registers;
        for (const auto &request : rig.requestsFrom(loadRequests))
            QVERIFY2(request.function != 6 || allowed.contains(request.reg),
                     qPrintable(QStringLiteral("register %1 written, nobody asked").arg(request.reg)));
        for (const auto &message : rig.messages.shown)
            QCOMPARE(message.text, QStringLiteral("Current loop testing interface will be closed!"));
        QVERIFY(rig.status.text() != QStringLiteral("In Communications Equipment\u2026\u2026"));
        QVERIFY(rig.link.state().linkIdle);
        if (rig.window->isVisible()) {
            QVERIFY(!rig.window->isBusy());
            QCOMPARE(rig.text(0), QString::number(rig.model().ram(0)));
            QCOMPARE(rig.text(1), QString::number(rig.model().ram(1)));
        } else {
            QCOMPARE(rig.model().ram(2), quint16(0));
            if (QByteArray(first.name) == "Tune to target")
                QCOMPARE(rig.ramGains(), (CurrentLoopGains {1000, 200}));
        }
    }

    // Restore clicked while a Start runs waits for it, says so, and is never
    // dropped: the starting gains go out after the step test (also when the
    // window is closed meanwhile: the close waits for Restore, then ends
    // test mode).
    void restoreDuringStartWaitsForIt_data()
    {
        QTest::addColumn<bool>("closeToo");
        QTest::newRow("Restore during Start") << false;
        QTest::newRow("Restore during Start, then close") << true;
    }
    void restoreDuringStartWaitsForIt()
    {
        QFETCH(bool, closeToo);
        WorkbenchRig rig;
        QVERIFY(rig.runSearch());
        QVERIFY(rig.ramGains() != (CurrentLoopGains {1000, 200}));
        const int before = int(rig.requests().size());
        rig.button("Command1")->click();
        rig.clock.advance(5);
        rig.inSearch<QPushButton>("restoreGains")->click();
        QCOMPARE(rig.inSearch<QLabel>("searchResult")->text(),
                 QStringLiteral("Restore waits for the running command; the starting gains (Kp 1000, Ki 200) go back when it has ended."));
        QVERIFY(!rig.inSearch<QPushButton>("restoreGains")->isEnabled());
        QVERIFY(!rig.inSearch<QPushButton>("keepGains")->isEnabled());
        if (closeToo)
            rig.window->close();
        QVERIFY(rig.settle());

        const QList<CurrentLoopWindowRig::Request> sent = rig.requestsFrom(before);
        const qsizetype stepStarted = sent.indexOf(CurrentLoopWindowRig::write(2, 1));
        const qsizetype kpBack = sent.indexOf(CurrentLoopWindowRig::write(0, 1000));
        QVERIFY(stepStarted >= 0);
        QVERIFY2(kpBack > stepStarted, "the starting gains went out before the step test");
        QCOMPARE(sent[kpBack + 1], CurrentLoopWindowRig::write(1, 200));
        QCOMPARE(rig.ramGains(), (CurrentLoopGains {1000, 200}));
        if (closeToo) {
            QVERIFY(!rig.window->isVisible());
            QCOMPARE(sent.last(), CurrentLoopWindowRig::write(2, 0));
        } else {
            // Run 1, the search's first step test, ran with the starting gains: it is drawn as the drive's.
            QCOMPARE(rig.inSearch<QLabel>("searchResult")->text(),
                     QStringLiteral("The starting gains (Kp 1000, Ki 200) are back in the drive; run 1 of them is drawn on the plot."));
            QCOMPARE(rig.plot()->stepResponse(), rig.history.runAt(0).stepResponse);
            QCOMPARE(rig.plot()->captureLabel(), QStringLiteral("1: Kp 1000 Ki 200, in the drive"));
        }
    }

    // Closing the tuning window ends the search after the running exchange,
    // writes the starting gains back, then ends test mode and closes.
    void closeDuringTheSearch()
    {
        WorkbenchRig rig;
        rig.inSearch<QPushButton>("runSearch")->click();
        rig.clock.advance(2000);
        const int tests = int(rig.writesTo2());
        rig.window->close();
        QVERIFY(rig.window->isVisible()); // held until the search has ended
        QVERIFY(rig.settle());
        QVERIFY(!rig.window->isVisible());
        const QList<CurrentLoopWindowRig::Request> all = rig.requests();
        QCOMPARE(all.last(), CurrentLoopWindowRig::write(2, 0));
        QCOMPARE(all[all.size() - 3], CurrentLoopWindowRig::write(0, 1000));
        QCOMPARE(all[all.size() - 2], CurrentLoopWindowRig::write(1, 200));
        QVERIFY(rig.writesTo2() <= tests + 1);
        QCOMPARE(rig.ramGains(), (CurrentLoopGains {1000, 200}));
    }
};

QTEST_MAIN(TuningWorkbenchTest)
#include "test_tuning_workbench.moc"
