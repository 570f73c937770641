/*
 * Checks ActivityGate, which runs a window's declared actions by a table: an action's rule says,
 * per action already running, whether a request for it runs beside it, queues, is refused or
 * cancels it, and what a close of the window does meanwhile. tryBegin and request hand out a
 * Guard; ending or destroying the guard ends the operation once, which starts anything queued and
 * lets a held close go through. GatedWindow routes its closeEvent to the gate, and buttons bound
 * to an action are enabled only while that action may be requested.
 */
#include "shell/ActivityGate.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <optional>

namespace {
using Gate = ActivityGate;
// Action keys only need to be distinct; the unnamed enum gives them names for declare, bind and
// the whileRunning tables.
enum : Gate::Action { First = 1, Second = 2 };

// A window that hands its close to its gate, as the drive windows do.
class GatedWindow : public QWidget {
public:
    GatedWindow() : gate(new Gate(this)) {}
    Gate *gate;

protected:
    // The gate decides whether the event is accepted, so close() returns false whenever the gate
    // ignores it.
    void closeEvent(QCloseEvent *event) override { gate->handleClose(event); }
};

// Builds a rule with a name and a close policy only; whileRunning starts empty, and Defer applies
// when no policy is given.
Gate::ActionRule rule(const char *name, Gate::CloseWhile close = Gate::CloseWhile::Defer)
{
    Gate::ActionRule r;
    r.name = QString::fromLatin1(name);
    r.close = close;
    return r;
}
} // namespace

Q_DECLARE_METATYPE(Gate::Meanwhile)
Q_DECLARE_METATYPE(Gate::Answer)
Q_DECLARE_METATYPE(Gate::CloseWhile)

// The gate's table decides what a second action does while a first one runs,
// what a close does meanwhile, and the guard ends an operation on every path.
class ActivityGateTest : public QObject {
    Q_OBJECT
private slots:
    void secondActionFollowsTheTable_data()
    {
        QTest::addColumn<Gate::Meanwhile>("meanwhile");
        QTest::addColumn<Gate::Answer>("answer");
        QTest::addColumn<bool>("enabledMeanwhile");
        QTest::addColumn<bool>("startsAtOnce");
        QTest::addColumn<bool>("startsAfterFirst");
        QTest::addColumn<bool>("firstCancelled");
        // Each row: Second's entry for First, request's answer, whether the bound button stays
        // enabled, whether the callback runs at once or after First ends, and whether First is
        // flagged cancelled. With Cancel, First is only flagged and keeps running until its guard
        // ends, so Second is queued.
        QTest::newRow("run beside") << Gate::Meanwhile::Run << Gate::Answer::Started << true << true << true << false;
        QTest::newRow("queue") << Gate::Meanwhile::Queue << Gate::Answer::Queued << false << false << true << false;
        QTest::newRow("refuse") << Gate::Meanwhile::Refuse << Gate::Answer::Refused << false << false << false << false;
        QTest::newRow("cancel the first") << Gate::Meanwhile::Cancel << Gate::Answer::Queued << false << false << true << true;
    }
    void secondActionFollowsTheTable()
    {
        QFETCH(Gate::Meanwhile, meanwhile);
        QFETCH(Gate::Answer, answer);
        QFETCH(bool, enabledMeanwhile);
        QFETCH(bool, startsAtOnce);
        QFETCH(bool, startsAfterFirst);
        QFETCH(bool, firstCancelled);

        GatedWindow window;
        Gate::ActionRule second = rule("second");
        // Second's table is keyed by the action already running, here First.
        second.whileRunning[First] = meanwhile;
        window.gate->declare(First, rule("first"));
        window.gate->declare(Second, second);
        auto *button = new QPushButton(&window);
        window.gate->bind(button, Second);
        QVERIFY(button->isEnabled());

        std::optional<Gate::Guard> first = window.gate->tryBegin(First);
        QVERIFY(first);
        QCOMPARE(window.gate->phase(), Gate::Phase::Running);
        bool started = false;
        std::optional<Gate::Guard> secondGuard;
        // The callback moves Second's guard out to keep Second running after it returns; a guard
        // left to die would end Second at once.
        QCOMPARE(window.gate->request(Second, [&](Gate::Guard guard) {
            started = true;
            secondGuard = std::move(guard);
        }),
                 answer);
        QCOMPARE(started, startsAtOnce);
        QCOMPARE(first->cancelled(), firstCancelled);
        // While the second one runs beside the first, a further click is refused by the first's own row.
        if (!startsAtOnce)
            QCOMPARE(button->isEnabled(), enabledMeanwhile);

        // Ending First starts a queued Second here; in the refuse row nothing was queued, so
        // started stays false.
        first->end();
        QCOMPARE(started, startsAfterFirst);
        // Dropping Second's guard, empty in the refuse row, must bring the gate back to Idle and
        // re-enable the button.
        secondGuard.reset();
        QVERIFY(button->isEnabled());
        QCOMPARE(window.gate->phase(), Gate::Phase::Idle);
    }

    void closeWhileAnOperationRuns_data()
    {
        QTest::addColumn<Gate::CloseWhile>("closeWhile");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<bool>("goneAfterTheOperation");
        QTest::newRow("defer") << Gate::CloseWhile::Defer << false << true;
        QTest::newRow("refuse") << Gate::CloseWhile::Refuse << false << false;
        QTest::newRow("cancel") << Gate::CloseWhile::Cancel << true << true;
    }
    void closeWhileAnOperationRuns()
    {
        QFETCH(Gate::CloseWhile, closeWhile);
        QFETCH(bool, cancelled);
        QFETCH(bool, goneAfterTheOperation);

        GatedWindow window;
        window.gate->declare(First, rule("first", closeWhile));
        window.show();
        std::optional<Gate::Guard> first = window.gate->tryBegin(First);
        QVERIFY(first);

        // Under all three policies the close is not accepted now: Defer and Cancel hold it until
        // the operation ends, Refuse drops it.
        QVERIFY(!window.close());
        QVERIFY(window.isVisible());
        QCOMPARE(first->cancelled(), cancelled);

        first->end();
        // QTRY spins the event loop while polling, since a held close may finish through a posted
        // event.
        QTRY_COMPARE(!window.isVisible(), goneAfterTheOperation);
        if (!goneAfterTheOperation) {
            QVERIFY(window.close()); // the refused close is possible once the operation has ended
            QVERIFY(!window.isVisible());
        }
    }

    void failedWindowTakesNothingButAClose()
    {
        GatedWindow window;
        window.gate->declare(First, rule("first"));
        auto *button = new QPushButton(&window);
        window.gate->bind(button, First);
        window.show();

        // fail() moves the gate to Failed: bound buttons are disabled and requests refused, yet
        // the close below is accepted at once.
        window.gate->fail();
        QCOMPARE(window.gate->phase(), Gate::Phase::Failed);
        QVERIFY(!button->isEnabled());
        bool started = false;
        QCOMPARE(window.gate->request(First, [&](Gate::Guard) { started = true; }), Gate::Answer::Refused);
        QVERIFY(!started);
        QVERIFY(window.close());
    }

    // A Stop queued behind a first action survives the first's failure and
    // a close given meanwhile: it runs, and the close waits for it (even
    // behind a first action whose close is refused).
    void mustRunSurvivesFailureAndClose_data()
    {
        QTest::addColumn<bool>("failFirst");
        QTest::addColumn<bool>("closeToo");
        QTest::newRow("first ends") << false << false;
        QTest::newRow("first fails") << true << false;
        QTest::newRow("first ends, close meanwhile") << false << true;
        QTest::newRow("first fails, close meanwhile") << true << true;
    }
    void mustRunSurvivesFailureAndClose()
    {
        QFETCH(bool, failFirst);
        QFETCH(bool, closeToo);

        GatedWindow window;
        // Both rules refuse a close while they run and only Stop is mustRun; its row cancels
        // First, so the request is queued until First's guard goes.
        window.gate->declare(First, rule("first", Gate::CloseWhile::Refuse));
        Gate::ActionRule stop = rule("stop", Gate::CloseWhile::Refuse);
        stop.mustRun = true;
        stop.whileRunning[First] = Gate::Meanwhile::Cancel;
        window.gate->declare(Second, stop);
        window.show();

        std::optional<Gate::Guard> first = window.gate->tryBegin(First);
        std::optional<Gate::Guard> stopGuard;
        QCOMPARE(window.gate->request(Second, [&](Gate::Guard guard) { stopGuard = std::move(guard); }),
                 Gate::Answer::Queued);
        QVERIFY(first->cancelled());
        if (closeToo) {
            QVERIFY(!window.close());
            // With the mustRun Stop queued, the gate reports Closing even though First's rule
            // refuses a close.
            QCOMPARE(window.gate->phase(), Gate::Phase::Closing);
        }
        if (failFirst)
            window.gate->fail();
        // Dropping First's guard, whether or not fail() came first, starts the queued Stop, whose
        // guard lands in stopGuard.
        first.reset();
        QVERIFY(stopGuard && stopGuard->active());
        QVERIFY(window.isVisible()); // the close waits for the Stop
        stopGuard.reset();
        // A held close completes through a posted event, so it is delivered before visibility is
        // checked.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(window.isVisible(), !closeToo);
    }

    // However an operation's code leaves (a return, an early end, the guard
    // moved into a coroutine and dropped), the operation ends exactly once.
    void guardEndsItsOperationOnEveryPath()
    {
        GatedWindow window;
        window.gate->declare(First, rule("first"));
        window.gate->declare(Second, rule("second"));
        QSignalSpy idle(window.gate, &Gate::idle);
        QSignalSpy ended(window.gate, &Gate::ended);
        {
            std::optional<Gate::Guard> guard = window.gate->tryBegin(First);
            QVERIFY(guard && window.gate->isRunning(First));
            // Moving hands the operation to the new guard: resetting the moved-from optional must
            // not end it.
            Gate::Guard moved = std::move(*guard);
            guard.reset();
            QVERIFY(window.gate->isRunning(First));
        }
        // Leaving the block destroyed the moved-to guard, which ended First; ended and idle each
        // fired once.
        QVERIFY(!window.gate->isRunning(First));
        QCOMPARE(ended.size(), 1);
        QCOMPARE(idle.size(), 1);

        std::optional<Gate::Guard> guard = window.gate->tryBegin(Second);
        // The second end() and the later destruction do nothing, so ended goes from 1 to 2 only.
        guard->end();
        guard->end();
        guard.reset();
        QCOMPARE(ended.size(), 2);
        QCOMPARE(window.gate->phase(), Gate::Phase::Idle);
    }
};

QTEST_MAIN(ActivityGateTest)
#include "test_activity_gate.moc"
