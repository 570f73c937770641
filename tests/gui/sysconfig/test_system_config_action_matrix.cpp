#include "SystemConfigRig.h"

#include <QSet>
#include <QTest>

#include <functional>

// Every user action of the system configuration window arriving while each
// other one still talks to the drive: after each request that the first
// action has put on the line, the second one comes. Whatever the window does
// with the second (runs it beside, queues, refuses or lets it cancel the
// first), at the end the drive holds what the window shows, only registers
// that one of the two actions concerns were written, and the window is idle
// or gone. The matrix of outcomes is printed.
namespace {
using Rig = SystemConfigRig;

const QString pulserCheck = QStringLiteral("Please Close the InternerPulser!");

QPushButton *pulserButtonShown(Rig &rig)
{
    QPushButton *start = rig.button("Command4(0)");
    return start->isHidden() ? rig.button("Command4(1)") : start;
}

// A user action on the window; `registers` are those it may write.
struct UserAction {
    QString name;
    QSet<int> registers;
    std::function<void(Rig &)> act;
};

// The pulser button at its place, as a deliberate click (keyboard or a
// click after the double-click interval): Start writes 28, 26, 25, 24, 27,
// 22 and 9; Stop writes 9.
const UserAction pulserButton {QStringLiteral("pulser button"), {28, 26, 25, 24, 27, 22, 9},
                               [](Rig &rig) { pulserButtonShown(rig)->click(); }};
const UserAction phaseSwitch {QStringLiteral("switch 149"), {149}, [](Rig &rig) {
                                  if (rig.check("Check2(1)")->isEnabled())
                                      rig.check("Check2(1)")->click();
                              }};
const UserAction amplitudeEnter {QStringLiteral("Enter 68"), {68}, [](Rig &rig) {
                                     const bool again = rig.text("Text3(3)") == QStringLiteral("5000");
                                     if (!rig.box("Text3(3)")->isReadOnly())
                                         rig.type("Text3(3)", again ? QStringLiteral("6000") : QStringLiteral("5000"));
                                 }};
const UserAction amplitudeSlider {QStringLiteral("slider 68"), {68}, [](Rig &rig) {
                                      QSlider *slider = rig.slider("Slider2(0)");
                                      if (slider->isEnabled())
                                          slider->triggerAction(QAbstractSlider::SliderPageStepAdd);
                                  }};
const UserAction closeWindow {QStringLiteral("close"), {}, [](Rig &rig) { rig.frame->close(); }};

struct FirstAction {
    UserAction action;
    bool pulserRunning; // the drive's pulser runs when the window opens
    int requests;       // what the action puts on the line
};

void untilRequests(Rig &rig, int count)
{
    for (int ms = 0; ms < 10000 && rig.port.requests.size() < count; ++ms)
        rig.clock.advance(1);
}

void deleteClosedWindows()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QSet<int> writtenRegisters(const Rig &rig)
{
    QSet<int> registers;
    for (const auto &[reg, value] : rig.writes())
        registers << reg;
    return registers;
}

// What the window shows against what the drive holds; empty when they agree.
QStringList disagreements(Rig &rig)
{
    QStringList found;
    const bool stopShown = !rig.button("Command4(1)")->isHidden();
    if (stopShown != rig.model().pulser().running())
        found << QStringLiteral("pulser shows %1 while it %2").arg(stopShown ? "Stop" : "Start",
                                                                   rig.model().pulser().running() ? "runs" : "stands");
    if (rig.check("Check2(1)")->isChecked() != (rig.model().ram(149) == 1))
        found << QStringLiteral("switch 149 against %1").arg(rig.model().ram(149));
    if (rig.text("Text3(3)") != QString::number(rig.model().ram(68)))
        found << QStringLiteral("box 68 shows %1, drive %2").arg(rig.text("Text3(3)")).arg(rig.model().ram(68));
    if (rig.slider("Slider2(0)")->value() != rig.model().ram(68))
        found << QStringLiteral("slider 68 at %1, drive %2").arg(rig.slider("Slider2(0)")->value()).arg(rig.model().ram(68));
    return found;
}

// The cell of the printed matrix: the registers written in order, and
// whether the window went.
QString cellOf(const Rig &rig)
{
    QStringList writes;
    for (const auto &[reg, value] : rig.writes())
        writes << QString::number(reg);
    return (writes.isEmpty() ? QStringLiteral("(nothing written)") : writes.join(QLatin1Char(' ')))
        + (rig.frame ? QString() : QStringLiteral(", closed"));
}
} // namespace

class SystemConfigActionMatrixTest : public QObject {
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
                    QTest::addRow("%s / %s at %d", qPrintable(firstActions()[f].action.name + (firstActions()[f].pulserRunning ? " (Stop)" : "")),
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
        if (first.pulserRunning)
            rig.model().writeRegister(9, 1);
        QVERIFY(rig.openLoaded(Rig::InFrame));
        first.action.act(rig);
        untilRequests(rig, atRequest);
        QCOMPARE(rig.port.requests.size(), atRequest);
        second.act(rig);
        QVERIFY(rig.settle());
        deleteClosedWindows();

        const QSet<int> allowed = first.action.registers + second.registers;
        const QSet<int> written = writtenRegisters(rig);
        QVERIFY2((written - allowed).isEmpty(), "a register nobody asked for was written");
        for (const auto &message : rig.messages.shown)
            QVERIFY2(message.text == pulserCheck, qPrintable(message.text));
        const QString cell = cellOf(rig);
        if (rig.frame) {
            QCOMPARE(rig.window->runningHandlers(), 0);
            const QStringList wrong = disagreements(rig);
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
            // Whatever happened, the window still closes (one close, after the pulser check if it runs).
            rig.frame->close();
            QVERIFY(rig.settle());
            deleteClosedWindows();
            QVERIFY(!rig.frame);
        } else if (second.name != closeWindow.name) {
            QFAIL("the window went without a close");
        }
        matrix()[QString::fromLatin1(QTest::currentDataTag())] = cell;
    }

    void cleanupTestCase()
    {
        qInfo().noquote() << "second action during the first, at each of its requests:";
        for (auto it = matrix().cbegin(); it != matrix().cend(); ++it)
            qInfo().noquote() << QStringLiteral("  %1 -> %2").arg(it.key(), -40).arg(it.value());
    }

private:
    static const std::vector<FirstAction> &firstActions()
    {
        static const std::vector<FirstAction> actions {
            {pulserButton, false, 7}, {pulserButton, true, 1},    {phaseSwitch, false, 1},
            {amplitudeEnter, false, 1}, {amplitudeSlider, false, 1},
        };
        return actions;
    }
    static const std::vector<UserAction> &secondActions()
    {
        static const std::vector<UserAction> actions {pulserButton, phaseSwitch, amplitudeEnter, amplitudeSlider, closeWindow};
        return actions;
    }
    static QMap<QString, QString> &matrix()
    {
        static QMap<QString, QString> cells;
        return cells;
    }
};

QTEST_MAIN(SystemConfigActionMatrixTest)
#include "test_system_config_action_matrix.moc"
