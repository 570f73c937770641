/*
 * Checks what a screen reader hears of the program's live readouts, with accessibility switched on
 * for the whole test run. The program's windows are built fresh for each test function and torn
 * down after it. Each readout's accessible name must be its label prefix followed by the text the
 * widget shows at that moment, and the name is checked again after the text changes.
 */
#include "ProgramWindowsRig.h"

#include "params/RamChanges.h"
#include "shell/MainStatusBar.h"
#include "tuning/gui/StepPlot.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

namespace {
// The placeholder makes a widget without an interface fail the comparison with a readable value.
QString heard(QObject *object)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(object);
    return accessible ? accessible->text(QAccessible::Name) : QStringLiteral("<not accessible>");
}

} // namespace

// What a screen reader hears of the values the program shows: the status
// bar's panels and the figures under the plot and beside the pulser's
// slider, each as what it is and what it says now.
class AccessibleReadoutsTest : public QObject {
    Q_OBJECT
private slots:
    // As when a screen reader listens: the panels' interfaces are made as
    // soon as the bar sets their first texts.
    void initTestCase() { QAccessible::setActive(true); }
    void init() { m_program.start(); }
    void cleanup() { m_program.stop(); }

    void statusPanelsSayTheirText()
    {
        auto *bar = m_program.rig.main->findChild<MainStatusBar *>(QStringLiteral("StatusBar1"));
        QVERIFY(bar);
        // Panel 2 is the communication status panel, whose heard name is checked before and after
        // a Start.
        QLabel *linkStatus = bar->panel(2);

        // A drive window's load passes the status through both texts.
        auto *currentLoop = m_program.open(3, QStringLiteral("Form1"));
        QVERIFY(currentLoop);
        // After the load the panel reports the exchange as over. Five virtual milliseconds after
        // Start it reports one in progress, so the name has followed the new text.
        QCOMPARE(heard(linkStatus), QStringLiteral("Communication status: Communication Over\uFF01"));
        currentLoop->findChild<QPushButton *>(QStringLiteral("Command1"))->click();
        m_program.run(5);
        QCOMPARE(heard(linkStatus), QStringLiteral("Communication status: In Communications Equipment\u2026\u2026"));

        QCOMPARE(heard(bar->panel(7)), QStringLiteral("Date: ") + bar->panel(7)->text());
        // A non-empty text ensures that matching the name is more than matching the prefix alone.
        QVERIFY(!bar->panel(7)->text().isEmpty());
        QCOMPARE(heard(bar->panel(9)), QStringLiteral("Time: ") + bar->panel(9)->text());
        QVERIFY(!bar->panel(9)->text().isEmpty());

        RamChanges changes;
        m_program.rig.main->followRamChanges(changes);
        // A reported RAM write makes the EEPROM reminder appear, and its name carries the
        // reminder's current text.
        changes.written(0, 1200);
        auto *reminder = bar->findChild<QLabel *>(QStringLiteral("eepromPending"));
        QVERIFY(reminder && reminder->isVisible());
        QCOMPARE(heard(reminder), QStringLiteral("EEPROM reminder: ") + reminder->text());
        QVERIFY(!reminder->text().isEmpty());
    }

    void stepFiguresAndPulserSpeedSayTheirText()
    {
        auto *currentLoop = m_program.open<CurrentLoopWindow>(3, QStringLiteral("Form1"));
        auto *metrics = currentLoop->findChild<QLabel *>(QStringLiteral("stepMetrics"));
        auto *pointer = currentLoop->findChild<QLabel *>(QStringLiteral("pointerReadout"));
        // Sets the third entry to 1 before Start. The 3000 virtual milliseconds let the capture
        // finish, so the metrics include the error.
        currentLoop->findChild<QLineEdit *>(QStringLiteral("Text1(2)"))->setText(QStringLiteral("1"));
        currentLoop->findChild<QPushButton *>(QStringLiteral("Command1"))->click();
        m_program.run(3000);
        QVERIFY(metrics->text().contains(QStringLiteral("Error")));
        QCOMPARE(heard(metrics), QStringLiteral("Step response: ") + metrics->text());

        // Gives the move a global position mapped from the same local point, so the event's two
        // positions agree and the readout shows a sample.
        QMouseEvent move(QEvent::MouseMove, QPointF(218, 50), currentLoop->plot()->mapToGlobal(QPointF(218, 50)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(currentLoop->plot(), &move);
        QVERIFY(pointer->text().startsWith(QStringLiteral("Sample ")));
        QCOMPARE(heard(pointer), QStringLiteral("Pointer: ") + pointer->text());
        // Closes the current-loop window first, since another drive window is refused while one is
        // open.
        m_program.close(currentLoop);

        auto *systemConfig = m_program.open(4, QStringLiteral("Form3"));
        auto *speed = systemConfig->findChild<QLabel *>(QStringLiteral("Label2"));
        QVERIFY(speed);
        // The pulser speed label is heard with its unit.
        QCOMPARE(heard(speed), QStringLiteral("Speed (\u00D7 0.01 rps): 10"));
    }

private:
    ProgramWindowsRig m_program;
};

QTEST_MAIN(AccessibleReadoutsTest)
#include "test_accessible_readouts.moc"
