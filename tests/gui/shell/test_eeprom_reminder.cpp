#include "ShellFixture.h"
#include "SimulatedDriveResponder.h"
#include "params/RamChanges.h"

#include <QLabel>
#include <QtTest>

// The status bar says when parameters were written to the drive's RAM and
// not yet stored in EEPROM, from any window's write.
namespace {
template<typename T>
T finish(VirtualClock &clock, QCoro::Task<T> task)
{
    return clock.finish(task);
}
} // namespace

class EepromReminderTest : public QObject {
    Q_OBJECT
private slots:
    void setByWritesClearedBySaving()
    {
        ShellFixture shell;
        SimulatedDriveResponder drive(*shell.port, shell.clock);
        RamChanges changes;
        shell.link.setWriteObserver([&changes](quint16 reg, quint16 value) { changes.written(reg, value); });
        shell.window.followRamChanges(changes);
        shell.port->open(LineSettings {});
        shell.link.state().baudKilo = 38;
        auto *panel = shell.window.findChild<QLabel *>(QStringLiteral("eepromPending"));
        QVERIFY(panel);
        QVERIFY(panel->isHidden());

        // A peak current from the system configuration window, a microstep from Write RAM.
        QVERIFY(finish(shell.clock, shell.link.writeRegister(1, 31, 8397)).ok);
        QVERIFY(finish(shell.clock, shell.link.writeRegister(1, 32, 16)).ok);
        QVERIFY(!panel->isHidden());
        QVERIFY2(panel->toolTip().contains(QStringLiteral("PeakCurrent, MircoStep")), qPrintable(panel->toolTip()));

        // A command is not a setting, and a write the drive never confirmed changes nothing.
        QVERIFY(finish(shell.clock, shell.link.writeRegister(1, 9, 1)).ok);
        drive.slave().faults().enqueue(Fault::drop().times(4));
        QVERIFY(!finish(shell.clock, shell.link.writeRegister(1, 78, 40)).ok);
        QVERIFY(!panel->toolTip().contains(QStringLiteral("Idle Current")));
        QVERIFY(!panel->toolTip().contains(QStringLiteral("9")));

        // The EEPROM save (Write EEprom, or the end of Reset Driver) stores them.
        TransactionSpec save;
        save.function = 6;
        save.reg = 12;
        save.quantity = 1;
        save.fixedBeforeReceiveMs = 1000;
        QVERIFY(finish(shell.clock, shell.link.transact(save)).ok);
        QVERIFY(panel->isHidden());
    }
};

QTEST_MAIN(EepromReminderTest)
#include "test_eeprom_reminder.moc"
