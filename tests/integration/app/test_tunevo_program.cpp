/*
 * Runs the program named by the TUNEVO_PROGRAM macro as a child process and judges each run only
 * by its exit status, exit code and the bytes it writes to stdout and stderr. Each test starts
 * from the system environment. Most of them first strip the display variables, so a display exists
 * only where QT_QPA_PLATFORM=offscreen is put back. The cases cover a table of command lines, a
 * trace file that already exists, and Qt's own options passed through.
 */
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

// The tunevo program's command line, as a user meets it in a terminal.
class TunevoProgramTest : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the arguments, whether an offscreen platform is provided, the expected exit
    // code, and bytes that stdout and stderr must contain; a row with nothing to look for in a
    // stream leaves that column as an empty byte array.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("withDisplay");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("stdoutHas");
        QTest::addColumn<QByteArray>("stderrHas");
        // Help and version must work with no display at all, so these rows run with withDisplay
        // false and expect exit 0.
        QTest::newRow("help without a display") << QStringList{"--help"} << false << 0 << QByteArray("--simulate") << QByteArray();
        QTest::newRow("version") << QStringList{"--version"} << false << 0 << QByteArray("Tunevo ") << QByteArray();
        QTest::newRow("port number out of range") << QStringList{"--com", "13=/dev/ttyUSB0"} << true << 2 << QByteArray()
                                                  << QByteArray("1 to 12");
        QTest::newRow("unknown option") << QStringList{"--bogus"} << true << 2 << QByteArray() << QByteArray("bogus");
        // With no display, --simulate must end with exit 1 and point the user to xvfb-run rather
        // than fail inside Qt.
        QTest::newRow("no display") << QStringList{"--simulate"} << false << 1 << QByteArray() << QByteArray("xvfb-run");
        QTest::newRow("motor of a real drive") << QStringList{"--motor", "0.5,1"} << true << 2 << QByteArray()
                                               << QByteArray("give it with --simulate");
        QTest::newRow("motor out of range") << QStringList{"--simulate", "--motor", "0.5,0"} << true << 2 << QByteArray()
                                            << QByteArray("inductance 0 mH is outside");
    }
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, withDisplay);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, stdoutHas);
        QFETCH(QByteArray, stderrHas);

        // Inherited display settings are removed so a desktop session on the test machine cannot
        // make a "no display" row pass.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (withDisplay)
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess tunevo;
        tunevo.setProcessEnvironment(environment);
        tunevo.start(QStringLiteral(TUNEVO_PROGRAM), arguments);
        // Times out after 30 s, so a hung program fails the row instead of blocking the suite.
        QVERIFY(tunevo.waitForFinished(30000));
        // The exit status is checked first because a crashed process has no meaningful exit code.
        QCOMPARE(tunevo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tunevo.exitCode(), exitCode);
        QVERIFY(tunevo.readAllStandardOutput().contains(stdoutHas));
        QVERIFY(tunevo.readAllStandardError().contains(stderrHas));
    }

    // The file is given known content first; --trace on it must exit 2 with "already exists" and
    // leave those bytes unchanged.
    void traceFileIsNeverOverwritten()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("support.trace"));
        QFile existing(path);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("an earlier session\n");
        existing.close();

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess tunevo;
        tunevo.setProcessEnvironment(environment);
        tunevo.start(QStringLiteral(TUNEVO_PROGRAM), {QStringLiteral("--simulate"), QStringLiteral("--trace"), path});
        QVERIFY(tunevo.waitForFinished(30000));
        QCOMPARE(tunevo.exitCode(), 2);
        QVERIFY(tunevo.readAllStandardError().contains("already exists"));
        QVERIFY(existing.open(QIODevice::ReadOnly));
        QCOMPARE(existing.readAll(), QByteArray("an earlier session\n"));
    }

    // Qt's own options reach Qt: with -platform offscreen no display is
    // needed and the program starts and keeps running until it is stopped.
    void qtOptionsReachQt()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        QProcess tunevo;
        tunevo.setProcessEnvironment(environment);
        tunevo.start(QStringLiteral(TUNEVO_PROGRAM), {"-platform", "offscreen", "-style", "fusion", "--simulate"});
        QVERIFY(tunevo.waitForStarted());
        // A refused option or a missing display would end it at once.
        QVERIFY(!tunevo.waitForFinished(1500));
        // Stopped after surviving the 1.5 s check; the 10 s wait makes sure it really ends.
        tunevo.terminate();
        QVERIFY(tunevo.waitForFinished(10000));
        // A "tunevo:" prefix on stderr is taken as the program's own refusal message.
        QVERIFY2(!tunevo.readAllStandardError().contains("tunevo:"), "the program refused its arguments");
    }
};

QTEST_GUILESS_MAIN(TunevoProgramTest)
#include "test_tunevo_program.moc"
