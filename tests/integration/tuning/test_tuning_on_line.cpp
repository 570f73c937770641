#include "DriveOnLine.h"
#include "shell/AppState.h"
#include "tuning/TuningValues.h"
#include "tuning/gui/CurrentLoopWindow.h"
#include "tuning/gui/StepPlot.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// The tuning window with the real serial port against the simulated drive on
// a pseudo-terminal, in real time: every wait must let the reply arrive, so
// each request goes out once, unless the records show that a busy machine's
// look came before the reply.
class TuningOnLineTest : public QObject {
    Q_OBJECT
private slots:
    void startCapturesWithEveryRequestSentOnce()
    {
        DriveOnLine line;
        const QString failure = line.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        AppState appState;
        appState.childOpen = true;
        TuningValues values;
        auto *window = new CurrentLoopWindow(line.link, appState, line.status, line.messages, values);
        window->show();
        QTRY_VERIFY_WITH_TIMEOUT(!window->isBusy(), 5000);
        QCOMPARE(window->findChild<QLineEdit *>(QStringLiteral("Text1(0)"))->text(), QStringLiteral("1000"));

        window->findChild<QLineEdit *>(QStringLiteral("Text1(2)"))->setText(QStringLiteral("1.5"));
        window->findChild<QPushButton *>(QStringLiteral("Command1"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window->isBusy(), 10000);
        QVERIFY2(line.messages.textsBesideReceiveFaults().isEmpty(), qPrintable(line.messages.texts().join(QLatin1Char('\n'))));
        // Two reads at the load, five exchanges of Start; a busy machine may add retries, which the records explain.
        const QStringList unaccounted = line.unaccounted(2 + 5);
        QVERIFY2(unaccounted.isEmpty(), qPrintable(unaccounted.join(QLatin1Char('\n'))));

        const QVector<float> &response = window->plot()->stepResponse();
        QCOMPARE(response.size(), 200);
        for (int t = 0; t < 200; ++t)
            QCOMPARE(response[t], float(qint16(line.drive.model().ram(5 + t))) / 1024.0f);
        QVERIFY(qAbs(response.last() - 1.5f) < 0.05f);

        window->close();
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 5000);
        const QStringList closing = line.unaccounted(2 + 5 + 1);
        QVERIFY2(closing.isEmpty(), qPrintable(closing.join(QLatin1Char('\n'))));
        QVERIFY(!line.drive.model().currentLoop().inTestMode());
        QVERIFY(line.messages.textsBesideReceiveFaults().isEmpty());
        delete window;
    }
};

QTEST_MAIN(TuningOnLineTest)
#include "test_tuning_on_line.moc"
