#include "CurrentLoopWindowRig.h"

#include <QKeyEvent>
#include <QMap>
#include <QSet>
#include <QTest>

#include <functional>
#include <vector>

// Every user action of the tuning window arriving while each other one still
// talks to the drive: after each request that the first action has put on the
// line, the second one comes. Whatever the window does with the second, at the
// end the gain boxes show what the drive holds, only registers that one of the
// two actions concerns were written, the status panel does not say the line
// is busy, and the window is idle or gone. The matrix is printed.
namespace {
using Rig = CurrentLoopWindowRig;

const QString busy = QStringLiteral("In Communications Equipment\u2026\u2026");
const QString autoCloses = QStringLiteral("Current loop testing interface will be closed!");

void enterGain(Rig &rig, int box, int first, int again)
{
    if (rig.box(box)->isReadOnly() || !rig.box(box)->isEnabled())
        return;
    rig.setText(box, QString::number(rig.text(box) == QString::number(first) ? again : first));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(rig.box(box), &press);
}

// A user action on the window; `registers` are those it may write.
struct UserAction {
    QString name;
    QSet<int> registers;
    std::function<void(Rig &)> act;
};

// Start writes Kp, Ki, the test current and the start command (0, 1, 4, 2);
// Auto starts the drive's tuning (97) and ends test mode (2); a close ends
// test mode (2).
const UserAction start {QStringLiteral("Start"), {0, 1, 4, 2}, [](Rig &rig) { rig.button("Command1")->click(); }};
const UserAction autoTune {QStringLiteral("Auto"), {97, 2}, [](Rig &rig) { rig.button("Command2")->click(); }};
const UserAction enterKp {QStringLiteral("Enter Kp"), {0}, [](Rig &rig) { enterGain(rig, 0, 1500, 1600); }};
const UserAction enterKi {QStringLiteral("Enter Ki"), {1}, [](Rig &rig) { enterGain(rig, 1, 300, 400); }};
const UserAction closeWindow {QStringLiteral("close"), {2}, [](Rig &rig) { rig.window->close(); }};

struct FirstAction {
    UserAction action;
    int requests; // what the action puts on the line
};

void untilRequests(Rig &rig, int count)
{
    for (int ms = 0; ms < 10000 && rig.requests().size() < count; ++ms)
        rig.clock.advance(1);
}

QString cellOf(const QList<Rig::Request> &requests, bool closed)
{
    QStringList writes;
    for (const auto &request : requests) {
        if (request.function == 6)
            writes << QStringLiteral("%1<-%2").arg(request.reg).arg(request.value);
    }
    return (writes.isEmpty() ? QStringLiteral("(nothing written)") : writes.join(QLatin1Char(' ')))
        + (closed ? QStringLiteral(", closed") : QString());
}

QMap<QString, QString> &matrix()
{
    static QMap<QString, QString> cells;
    return cells;
}

const std::vector<FirstAction> &firstActions()
{
    static const std::vector<FirstAction> actions {{start, 5}, {autoTune, 4}, {enterKp, 1}, {enterKi, 1}};
    return actions;
}
const std::vector<UserAction> &secondActions()
{
    static const std::vector<UserAction> actions {start, autoTune, enterKp, enterKi, closeWindow};
    return actions;
}
} // namespace

class CurrentLoopActionMatrixTest : public QObject {
    Q_OBJECT
private slots:
    void secondActionDuringEachRequestOfTheFirst_data()
    {
        QTest::addColumn<int>("firstIndex");
        QTest::addColumn<int>("secondIndex");
        QTest::addColumn<int>("atRequest");
        for (int f = 0; f < int(firstActions().size()); ++f) {
            for (int s = 0; s < int(secondActions().size()); ++s) {
                for (int k = 1; k <= firstActions()[f].requests; ++k)
                    QTest::addRow("%s / %s at %d", qPrintable(firstActions()[f].action.name),
                                  qPrintable(secondActions()[s].name), k)
                        << f << s << k;
            }
        }
    }
    void secondActionDuringEachRequestOfTheFirst()
    {
        QFETCH(int, firstIndex);
        QFETCH(int, secondIndex);
        QFETCH(int, atRequest);
        const FirstAction &first = firstActions()[firstIndex];
        const UserAction &second = secondActions()[secondIndex];

        Rig rig;
        rig.setText(2, QStringLiteral("1"));
        const int loadRequests = rig.requests().size();
        rig.messages.shown.clear();
        first.action.act(rig);
        untilRequests(rig, loadRequests + atRequest);
        QCOMPARE(rig.requests().size(), loadRequests + atRequest);
        second.act(rig);
        QVERIFY(rig.settle());
        rig.clock.advance(20);

        const QList<Rig::Request> requests = rig.requests().mid(loadRequests);
        const QSet<int> allowed = first.action.registers + second.registers;
        for (const auto &request : requests)
            QVERIFY2(request.function != 6 || allowed.contains(request.reg),
                     qPrintable(QStringLiteral("register %1 written, nobody asked").arg(request.reg)));
        for (const auto &message : rig.messages.shown)
            QVERIFY2(message.text == autoCloses, qPrintable(message.text));
        QVERIFY(rig.status.text() != busy);
        QVERIFY(rig.link.state().linkIdle);

        const bool closed = !rig.window->isVisible();
        if (!closed) {
            QVERIFY(!rig.window->isBusy());
            QCOMPARE(rig.text(0), QString::number(rig.model().ram(0)));
            QCOMPARE(rig.text(1), QString::number(rig.model().ram(1)));
        } else {
            QCOMPARE(rig.model().ram(2), quint16(0)); // the window went out of test mode
            QVERIFY(!rig.appState.childOpen);
        }
        matrix()[QString::fromLatin1(QTest::currentDataTag())] = cellOf(requests, closed);
    }

    void cleanupTestCase()
    {
        qInfo().noquote() << "second action during the first, at each of its requests (writes after the load):";
        for (auto it = matrix().cbegin(); it != matrix().cend(); ++it)
            qInfo().noquote() << QStringLiteral("  %1 -> %2").arg(it.key(), -28).arg(it.value());
    }
};

QTEST_MAIN(CurrentLoopActionMatrixTest)
#include "test_current_loop_action_matrix.moc"
