#include "ProgramWindowsRig.h"

#include "tuning/gui/GainSearchWindow.h"
#include "tuning/gui/StepHistoryModel.h"
#include "tuning/gui/StepHistoryWindow.h"
#include "tuning/gui/WorkbenchPlacement.h"

#include <QCheckBox>
#include <QTableView>
#include <QTest>

namespace {
QMdiSubWindow *frameOf(QWidget *content)
{
    return qobject_cast<QMdiSubWindow *>(content->parentWidget());
}
} // namespace

// The workbench's windows open beside the current-loop window inside the
// main window, keep their size, and go with it.
class WorkbenchPlacementTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { m_program.stop(); }

    // Right of the anchor while there is room (below a window already
    // there), else left of it, else under it; else to the right, moved into
    // the area, a title bar lower for each window already placed.
    void placeBeside_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QList<QRect>>("taken");
        QTest::addColumn<QPoint>("expected");
        // The anchor: 200,30, 600 x 400 (right edge 799, bottom 429); the window 150 x 300.
        QTest::newRow("room on the right") << QRect(0, 0, 1900, 1000) << QList<QRect> {} << QPoint(804, 30);
        QTest::newRow("under the window already on the right")
            << QRect(0, 0, 1900, 1000) << QList<QRect> {QRect(804, 30, 500, 300)} << QPoint(804, 334);
        QTest::newRow("on the left") << QRect(0, 0, 900, 1000) << QList<QRect> {} << QPoint(200 - 4 - 150, 30);
        QTest::newRow("under it") << QRect(100, 0, 800, 1000) << QList<QRect> {} << QPoint(200, 434);
        QTest::newRow("no room: into the area, cascaded")
            << QRect(100, 0, 800, 600) << QList<QRect> {QRect(200, 434, 100, 100)} << QPoint(900 - 150, 58);
    }
    void placeBeside()
    {
        QFETCH(QRect, area);
        QFETCH(QList<QRect>, taken);
        QFETCH(QPoint, expected);
        QCOMPARE(WorkbenchPlacement::beside(QRect(200, 30, 600, 400), QSize(150, 300), area, taken), expected);
    }

    void workbenchWindowsBesideTheCurrentLoopWindow()
    {
        m_program.start(QSize(1920, 1080));
        auto *window = m_program.open<CurrentLoopWindow>(3, QStringLiteral("Form1"));
        QVERIFY(window);
        window->findChild<QLineEdit *>(QStringLiteral("Text1(2)"))->setText(QStringLiteral("1"));
        for (int i = 0; i < 2; ++i) {
            window->findChild<QPushButton *>(QStringLiteral("Command1"))->click();
            m_program.run(3000);
        }
        window->findChild<QPushButton *>(QStringLiteral("showHistory"))->click();
        window->findChild<QPushButton *>(QStringLiteral("tuneToTarget"))->click();
        m_program.run(100);
        auto *history = m_program.rig.main->findChild<StepHistoryWindow *>(QStringLiteral("stepHistory"));
        auto *search = m_program.rig.main->findChild<GainSearchWindow *>(QStringLiteral("gainSearch"));
        QVERIFY(history && search);
        QMdiArea *area = m_program.rig.main->clientArea();
        QMdiSubWindow *loopFrame = frameOf(window);
        QVERIFY(frameOf(history) && frameOf(search));
        QCOMPARE(frameOf(history)->mdiArea(), area);
        QCOMPARE(frameOf(search)->mdiArea(), area);
        const QRect loop = loopFrame->geometry();
        const QRect historyPlace = frameOf(history)->geometry();
        const QRect searchPlace = frameOf(search)->geometry();
        for (const QRect &place : {historyPlace, searchPlace}) {
            QVERIFY(area->viewport()->rect().contains(place));
            QVERIFY(!place.intersects(loop));
        }
        QVERIFY(!historyPlace.intersects(searchPlace));
        QCOMPARE(historyPlace.left(), loop.right() + 1 + WorkbenchPlacement::gap); // beside it
        QCOMPARE(historyPlace.top(), loop.top());

        // Ticking runs and the cursors changes no size.
        const QSize before = historyPlace.size();
        const QSize contentBefore = history->size();
        QAbstractItemModel *model = history->findChild<QTableView *>(QStringLiteral("stepHistoryTable"))->model();
        for (int row = 0; row < 2; ++row)
            model->setData(model->index(row, StepHistoryModel::Draw), Qt::Checked, Qt::CheckStateRole);
        history->findChild<QCheckBox *>(QStringLiteral("cursors"))->setChecked(true);
        history->findChild<QCheckBox *>(QStringLiteral("settlingBand"))->setChecked(true);
        m_program.run(100);
        QCOMPARE(frameOf(history)->size(), before);
        QCOMPARE(history->size(), contentBefore);

        // Closing the history takes its drawings off the plot; closing the
        // current-loop window takes the workbench with it.
        frameOf(history)->close();
        m_program.run(100);
        QVERIFY(window->plot()->overlays().isEmpty());
        QVERIFY(!window->plot()->settlingBandLevel());
        QPointer<GainSearchWindow> searchLeft(search);
        m_program.close(window);
        QVERIFY(!searchLeft);
    }

private:
    ProgramWindowsRig m_program;
};

QTEST_MAIN(WorkbenchPlacementTest)
#include "test_workbench_placement.moc"
