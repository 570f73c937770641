#include "DriveOnLine.h"
#include "errortrace/gui/ErrorTraceWindow.h"
#include "errortrace/gui/FaultIndicator.h"
#include "shell/AppState.h"

#include <QPushButton>
#include <QTest>

// The error trace window with the real serial port against the simulated
// drive on a pseudo-terminal, in real time.
class ErrorTraceOnLineTest : public QObject {
    Q_OBJECT
private slots:
    void loadBlinkAndClearAll()
    {
        DriveOnLine line;
        const QString failure = line.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        line.drive.model().seedFaultHistory({0x0001, 0x0018, 0x0008});
        AppState appState;
        appState.childOpen = true;

        auto window = std::make_unique<ErrorTraceWindow>(line.link, appState);
        window->show();
        QTRY_VERIFY_WITH_TIMEOUT(!window->isLoading(), 5000);
        QVERIFY(window->isEnabled());
        QCOMPARE(redIndicators(*window), (QList<int> {0, 19, 20, 35}));

        // Record 0 blinks; record 1 stays lit.
        QTRY_VERIFY_WITH_TIMEOUT(window->indicator(0)->isHidden(), 2000);
        QVERIFY(!window->indicator(19)->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(!window->indicator(0)->isHidden(), 2000);

        window->findChild<QPushButton *>(QStringLiteral("Command1(1)"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(redIndicators(*window).isEmpty(), 5000);
        for (int reg = 16; reg <= 25; ++reg)
            QCOMPARE(line.drive.model().ram(reg), quint16(0));
        QVERIFY(line.messages.textsBesideReceiveFaults().isEmpty());
        // The load, Clear All and the reading after it.
        const QStringList unaccounted = line.unaccounted(3);
        QVERIFY2(unaccounted.isEmpty(), qPrintable(unaccounted.join(QLatin1Char('\n'))));

        QVERIFY(window->close() || window->close());
        QVERIFY(!appState.childOpen);
        window.reset();
        QTest::qWait(300); // what still waits ends with the window gone
    }

private:
    static QList<int> redIndicators(const ErrorTraceWindow &window)
    {
        QList<int> red;
        for (int n = 0; n < ErrorTraceWindow::indicatorCount; ++n) {
            if (window.indicator(n)->fillColor() == QColor(255, 0, 0))
                red << n;
        }
        return red;
    }
};

QTEST_MAIN(ErrorTraceOnLineTest)
#include "test_error_trace_on_line.moc"
