#include "DriveOnLine.h"
#include "shell/AppState.h"
#include "sysconfig/gui/SystemConfigWindow.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace {
// Runs the event loop (never a sleeping poll, which would stretch every wait
// of the link) until the condition holds or the time is up.
bool runUntil(const std::function<bool()> &done, int limitMs = 5000)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(2);
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}
} // namespace

// The system configuration window with the real serial port against the
// simulated drive on a pseudo-terminal, in real time.
class SystemConfigOnLineTest : public QObject {
    Q_OBJECT
private slots:
    void loadAndChange()
    {
        DriveOnLine line;
        const QString failure = line.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        DriveModel &drive = line.drive.model();
        drive.setRam(31, 8397);
        drive.setRam(64, 4200);
        drive.setRam(255, 0x0106);
        drive.setRam(150, 0);

        AppState appState;
        QPointer<SystemConfigWindow> window = new SystemConfigWindow(line.link, appState, line.status, line.messages);
        window->show();
        QVERIFY(runUntil([&] { return !window->loading(); }));
        QCOMPARE(line.messages.textsBesideReceiveFaults(), QStringList());
        QCOMPARE(window->findChild<QLineEdit *>(QStringLiteral("Text1(9)"))->text(), QStringLiteral("8.20"));
        QCOMPARE(window->findChild<QLineEdit *>(QStringLiteral("Text2(3)"))->text(), QStringLiteral("4200"));
        QCOMPARE(window->findChild<QSlider *>(QStringLiteral("Slider1(0)"))->value(), 4200);
        QCOMPARE(window->findChild<QCheckBox *>(QStringLiteral("Check2(2)"))->text(), QStringLiteral("Low-active ENA"));
        QCOMPARE(window->inputFlags(), quint16(0x0106));
        QVERIFY(window->isEnabled());

        // A change lands in the drive at once; the pulser starts.
        window->findChild<QSlider *>(QStringLiteral("Slider1(0)"))->setValue(1234);
        window->findChild<QCheckBox *>(QStringLiteral("Check2(2)"))->click();
        window->findChild<QPushButton *>(QStringLiteral("Command4(0)"))->click();
        QVERIFY(runUntil([&] { return window->runningHandlers() == 0; }));
        QCOMPARE(drive.ram(64), quint16(1234));
        QCOMPARE(drive.ram(150), quint16(1));
        QCOMPARE(drive.ram(24), quint16(1000));
        QVERIFY(drive.pulser().running());
        QCOMPARE(line.messages.textsBesideReceiveFaults(), QStringList());
        // The load's 19 reads, the slider, the switch and Start's seven writes.
        const QStringList unaccounted = line.unaccounted(19 + 1 + 1 + 7);
        QVERIFY2(unaccounted.isEmpty(), qPrintable(unaccounted.join(QLatin1Char('\n'))));
        delete window;
    }
};

QTEST_MAIN(SystemConfigOnLineTest)
#include "test_system_config_on_line.moc"
