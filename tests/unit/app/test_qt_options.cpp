/*
 * Tests splitQtOptions and platformNeedsDisplay. splitQtOptions moves Qt's standard options, with
 * their values, out of the argument list, keeps the rest as the program's own and reports the
 * chosen platform. platformNeedsDisplay decides from that platform name whether a display is
 * needed. The rows cover single and double dashes, values given inline with '=', options without
 * values, and unknown options that must stay with the program.
 */
#include "app/QtOptions.h"

#include <QTest>

// Qt's standard options pass through to Qt; the rest is the program's own.
class QtOptionsTest : public QObject {
    Q_OBJECT
private slots:
    void split_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("own");
        QTest::addColumn<QStringList>("qt");
        QTest::addColumn<QString>("platform");
        // The program name stays first in the program's list; with nothing of Qt's the arguments
        // pass through unchanged and the platform is empty.
        QTest::newRow("nothing of Qt's") << QStringList {"tunevo", "--com", "1=/dev/ttyUSB0", "--simulate"}
                                         << QStringList {"tunevo", "--com", "1=/dev/ttyUSB0", "--simulate"}
                                         << QStringList {} << QString();
        QTest::newRow("platform and style") << QStringList {"tunevo", "-platform", "offscreen", "-style", "fusion", "--simulate"}
                                            << QStringList {"tunevo", "--simulate"}
                                            << QStringList {"-platform", "offscreen", "-style", "fusion"}
                                            << QStringLiteral("offscreen");
        // --platform counts like -platform, and -style=fusion carries its value in one argument,
        // so it moves as a single entry.
        QTest::newRow("double dash and inline value") << QStringList {"tunevo", "--platform", "minimal", "-style=fusion", "--help"}
                                                      << QStringList {"tunevo", "--help"}
                                                      << QStringList {"--platform", "minimal", "-style=fusion"}
                                                      << QStringLiteral("minimal");
        // -reverse and -nograb take no value, so the --version after -reverse stays the program's.
        QTest::newRow("options that stand alone") << QStringList {"tunevo", "-reverse", "--version", "-nograb"}
                                                  << QStringList {"tunevo", "--version"}
                                                  << QStringList {"-reverse", "-nograb"} << QString();
        // -stylesheet takes the next argument as its value, while the unknown --bogus is left to
        // the program rather than given to Qt.
        QTest::newRow("stylesheet path with a value like an option")
            << QStringList {"tunevo", "-stylesheet", "/tmp/a.qss", "--bogus"} << QStringList {"tunevo", "--bogus"}
            << QStringList {"-stylesheet", "/tmp/a.qss"} << QString();
    }
    void split()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, own);
        QFETCH(QStringList, qt);
        QFETCH(QString, platform);
        const SplitArguments result = splitQtOptions(arguments);
        QCOMPARE(result.own, own);
        QCOMPARE(result.qt, qt);
        QCOMPARE(result.platform, platform);
    }

    void onlyDisplayPlatformsNeedADisplay()
    {
        // No platform at all counts as needing a display; offscreen, minimal and vnc do not, and
        // options after a colon do not change that.
        QVERIFY(platformNeedsDisplay(QString()));
        QVERIFY(platformNeedsDisplay(QStringLiteral("xcb")));
        QVERIFY(platformNeedsDisplay(QStringLiteral("wayland")));
        QVERIFY(!platformNeedsDisplay(QStringLiteral("offscreen")));
        QVERIFY(!platformNeedsDisplay(QStringLiteral("offscreen:fontengine=freetype")));
        QVERIFY(!platformNeedsDisplay(QStringLiteral("minimal")));
        QVERIFY(!platformNeedsDisplay(QStringLiteral("vnc")));
    }
};

QTEST_GUILESS_MAIN(QtOptionsTest)
#include "test_qt_options.moc"
