#include "ShellFixture.h"
#include "SimulatedDriveResponder.h"
#include "params/RamChanges.h"

#include <QLabel>
#include <QtTest>

// The status bar says when the drive's RAM may hold parameters its EEPROM
// does not: written from any window, written without a confirmation, or
// changed by the drive's own tuning; and it forgets them with the drive.
namespace {
template<typename T>
T finish(VirtualClock &clock, QCoro::Task<T> task)
{
    return clock.finish(task);
}

struct ReminderRig {
    ShellFixture shell;
    SimulatedDriveResponder drive {*shell.port, shell.clock};
    RamChanges changes;
    QLabel *panel = nullptr;

    ReminderRig()
    {
        changes.attach(shell.link);
        shell.window.followRamChanges(changes);
        shell.port->open(LineSettings {});
        shell.link.state().baudKilo = 38;
        panel = shell.window.findChild<QLabel *>(QStringLiteral("eepromPending"));
    }

    bool write(int reg, int value) { return finish(shell.clock, shell.link.writeRegister(1, float(reg), float(value))).ok; }

    bool saveToEeprom()
    {
        TransactionSpec save;
        save.function = 6;
        save.reg = 12;
        save.quantity = 1;
        save.fixedBeforeReceiveMs = 1000;
        return finish(shell.clock, shell.link.transact(save)).ok;
    }
};
} // namespace

class EepromReminderTest : public QObject {
    Q_OBJECT
private slots:
    void setByWritesClearedBySaving()
    {
        ReminderRig rig;
        QVERIFY(rig.panel);
        QVERIFY(rig.panel->isHidden());

        // A peak current from the system configuration window, a microstep from Write RAM.
        QVERIFY(rig.write(31, 8397));
        QVERIFY(rig.write(32, 16));
        QVERIFY(!rig.panel->isHidden());
        QVERIFY2(rig.panel->toolTip().startsWith(QStringLiteral(
                     "Written to the drive's RAM and not stored in its EEPROM (lost at power-off): PeakCurrent, MircoStep.")),
                 qPrintable(rig.panel->toolTip()));

        // A command is not a setting.
        QVERIFY(rig.write(9, 1));
        QVERIFY(!rig.panel->toolTip().contains(QStringLiteral("9")));

        // The EEPROM save (Write EEprom, or the end of Reset Driver) stores them.
        QVERIFY(rig.saveToEeprom());
        QVERIFY(rig.panel->isHidden());
        QCOMPARE(rig.panel->toolTip(), QString());
    }

    // The drive carries a write out and its reply is lost: the write gives up,
    // yet the drive's RAM holds the new value.
    void aWriteWithoutConfirmationMayDiffer()
    {
        ReminderRig rig;
        rig.drive.slave().faults().enqueue(Fault::drop().times(4));
        QVERIFY(!rig.write(78, 40));
        QCOMPARE(rig.drive.model().ram(78), quint16(40));
        QVERIFY(!rig.panel->isHidden());
        QVERIFY2(rig.panel->toolTip().startsWith(QStringLiteral(
                     "May differ from its EEPROM: Idle Current (a write that got no confirmation may still have "
                     "reached the drive's RAM).")),
                 qPrintable(rig.panel->toolTip()));

        // Confirmed later, it is simply unsaved.
        QVERIFY(rig.write(78, 40));
        QVERIFY2(rig.panel->toolTip().startsWith(QStringLiteral(
                     "Written to the drive's RAM and not stored in its EEPROM (lost at power-off): Idle Current.")),
                 qPrintable(rig.panel->toolTip()));
        QVERIFY(!rig.panel->toolTip().contains(QStringLiteral("May differ")));

        // A save that got no confirmation may not have happened: the reminder stays.
        rig.drive.slave().faults().enqueue(Fault::exception().times(4));
        QVERIFY(!rig.saveToEeprom());
        QVERIFY(!rig.panel->isHidden());
    }

    void theDrivesOwnTuningChangesTheGains()
    {
        ReminderRig rig;
        QVERIFY(rig.write(97, 1));
        QVERIFY(rig.drive.model().ram(0) != 1000);
        QVERIFY(!rig.panel->isHidden());
        QVERIFY2(rig.panel->toolTip().contains(QStringLiteral(
                     ": Current Loop Proportional Gain, Current Loop Integral Gain.")),
                 qPrintable(rig.panel->toolTip()));
    }

    void theListBelongsToTheDriveOnTheOpenPort()
    {
        ReminderRig rig;
        QVERIFY(rig.write(31, 8397));
        QVERIFY(!rig.panel->isHidden());
        rig.shell.port->close();
        QVERIFY(rig.panel->isHidden());

        // Another drive, probed on a port opened again: nothing known about its RAM.
        rig.shell.port->open(LineSettings {});
        QVERIFY(rig.write(32, 16));
        QVERIFY2(rig.panel->toolTip().contains(QStringLiteral("(lost at power-off): MircoStep.")),
                 qPrintable(rig.panel->toolTip()));
    }
};

QTEST_MAIN(EepromReminderTest)
#include "test_eeprom_reminder.moc"
