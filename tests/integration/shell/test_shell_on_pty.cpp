/*
 * Drives the real main window shell against a fresh simulated drive on a pseudo-terminal. Each
 * test builds a RealShell on the drive's port path, or on a path that does not exist, and opens
 * the port. It then checks the messages shown, whether the port is open, the drive buttons' state
 * and the Com Config window. init starts the drive and turns on recording before each test, and
 * cleanup destroys it afterwards, so no faults or records carry over between tests.
 */
#include "RealShell.h"

#include <memory>

class ShellOnPtyTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void probeFindsTheSimulatedDrive();
    void driveThatNeverAnswersClosesThePortAgain();
    void missingDeviceGivesTheMessage();
    void pulledAdapterDisablesTheDriveButtons();

private:
    std::unique_ptr<SimulatedDrive> m_drive;
};

void ShellOnPtyTest::init()
{
    m_drive = std::make_unique<SimulatedDrive>();
    // If the drive fails to start, the test stops here and reports the drive's own error text.
    QVERIFY2(m_drive->start(), qPrintable(m_drive->errorText()));
    m_drive->setRecording(true);
}

void ShellOnPtyTest::cleanup()
{
    m_drive.reset();
}

void ShellOnPtyTest::probeFindsTheSimulatedDrive()
{
    RealShell shell(m_drive->portPath());
    QString why;
    // openUntilFound fills why with the reason when the probe does not find the drive, and
    // QVERIFY2 prints it.
    QVERIFY2(shell.openUntilFound(*m_drive, &why), qPrintable(why));

    QVERIFY2(shell.messages.shown.isEmpty(), qPrintable(shell.messages.texts().join(u'|')));
    QVERIFY(shell.port->isOpen());
    // The link has settled on the speed the drive answered at.
    QCOMPARE(shell.link.state().baudKilo, qint16(38));
    QCOMPARE(shell.record.requests(), 1); // the probe that found the drive: one request
    QVERIFY(shell.driveButtonsEnabled(true));
    QVERIFY(!shell.comConfig()->isVisible());

    // Closing the main window must also close the serial port.
    shell.window.close();
    QVERIFY(!shell.port->isOpen());
}

void ShellOnPtyTest::driveThatNeverAnswersClosesThePortAgain()
{
    // The fault is persistent, so every request, including each probe retry, goes unanswered.
    m_drive->slave().faults().setPersistent(Fault::drop());
    RealShell shell(m_drive->portPath());
    shell.clickOpen();
    // QTRY keeps the event loop running until the open attempt ends, for up to 5 s.
    QTRY_VERIFY_WITH_TIMEOUT(!shell.comConfig()->isBusy(), 5000);

    QCOMPARE(shell.messages.texts(), QStringList {notFound});
    QCOMPARE(shell.messages.shown.first().title, QStringLiteral("Com Err!"));
    QVERIFY(!shell.port->isOpen());
    QVERIFY(shell.driveButtonsEnabled(false));
    QVERIFY(shell.comConfig()->isVisible());
}

void ShellOnPtyTest::missingDeviceGivesTheMessage()
{
    RealShell shell(m_drive->portPath() + QStringLiteral("-missing"));
    shell.clickOpen();
    QTRY_VERIFY_WITH_TIMEOUT(!shell.comConfig()->isBusy(), 5000);

    QCOMPARE(shell.messages.texts(), QStringList {notFound});
    QVERIFY(!shell.port->isOpen());
    QVERIFY(shell.driveButtonsEnabled(false));
    QCOMPARE(m_drive->slave().requestsAnswered(), 0);
}

void ShellOnPtyTest::pulledAdapterDisablesTheDriveButtons()
{
    RealShell shell(m_drive->portPath());
    QString why;
    QVERIFY2(shell.openUntilFound(*m_drive, &why), qPrintable(why));
    QVERIFY(shell.driveButtonsEnabled(true));

    // The drive disappears as a pulled adapter would, and the shell must notice this and close the
    // port by itself.
    m_drive->vanish();
    QTRY_VERIFY_WITH_TIMEOUT(!shell.port->isOpen(), 5000);
    QVERIFY(shell.driveButtonsEnabled(false));
    shell.button(1)->trigger();
    // Com Config offers Open again, so the user can reconnect.
    QCOMPARE(shell.comConfig()->findChild<QPushButton *>(QStringLiteral("openPort"))->text(), QStringLiteral("Open"));
}

QTEST_MAIN(ShellOnPtyTest)
#include "test_shell_on_pty.moc"
