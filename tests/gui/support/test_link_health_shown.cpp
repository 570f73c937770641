#include "MainWindowRig.h"

#include "link/gui/LinkStatusMark.h"
#include "shell/MainStatusBar.h"

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QTest>

namespace {
// What the user's hover asks for: the tooltip about to show.
QString hoveredToolTip(QWidget *widget)
{
    QHelpEvent hover(QEvent::ToolTip, QPoint(1, 1), widget->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(widget, &hover);
    return widget->toolTip();
}
} // namespace

// The line's health one glance away: under the port's details in Com Config
// and in the link-status panel's tooltip, which turns amber when retries pass
// 1 % of the last 100 exchanges; the panel's text stays the documented one.
class LinkHealthShownTest : public QObject {
    Q_OBJECT
private slots:
    void shownInComConfigAndTheStatusPanel()
    {
        MainWindowRig rig(QStringLiteral("/dev/ttyUSB0"));
        rig.build();
        ComConfigWindow *comConfig = rig.showAndOpenPort();
        QLabel *panel = rig.main->findChild<MainStatusBar *>(QStringLiteral("StatusBar1"))->panel(2);
        QVERIFY2(hoveredToolTip(panel).contains(QStringLiteral("Exchanges: 1; attempts: 1; retries: 0 (0.0 % of the exchanges); give-ups: 0")),
                 qPrintable(panel->toolTip()));
        QVERIFY(panel->toolTip().startsWith(QStringLiteral("Port /dev/ttyUSB0, open since ")));

        // Two reads of 100 need a retry: 2 % of the last 100 exchanges.
        for (int i = 0; i < 99; ++i) {
            if (i == 10 || i == 60)
                rig.drive->slave().faults().enqueue(Fault::damage());
            auto task = rig.link->readRegisters(1, 0, 1);
            QVERIFY(rig.clock.runUntilReady(task));
        }
        QCOMPARE(rig.status.text(), QStringLiteral("Communication Over"));
        QCOMPARE(panel->text(), QStringLiteral("Communication Over"));
        QVERIFY(panel->autoFillBackground());
        QCOMPARE(panel->palette().color(QPalette::Window), LinkStatusMark::highRetriesColor);
        // The figures' text follows a few times a second, not at every
        // attempt; a tooltip about to show is always up to date.
        QVERIFY(!panel->toolTip().contains(QStringLiteral("Exchanges: 100;")));
        QVERIFY2(hoveredToolTip(panel).contains(QStringLiteral("Exchanges: 100;")), qPrintable(panel->toolTip()));
        QVERIFY2(panel->toolTip().contains(QStringLiteral("Retries passed 1 % of the last 100 exchanges (2.0 %)")),
                 qPrintable(panel->toolTip()));
        QVERIFY(panel->toolTip().contains(QStringLiteral("Failed attempts: damaged 2")));

        // Com Config shows the same figures under the port's details.
        rig.command(QStringLiteral("Button(1)"))->trigger();
        auto *label = comConfig->findChild<QLabel *>(QStringLiteral("linkHealth"));
        QVERIFY(label && label->isVisible());
        // The simulated drive's first reply byte is in at the virtual
        // millisecond 2 after the request's last byte (1.5 ms turnaround and
        // its 0.29 ms on the wire), the last at 4 ms: 2 ms less the request's
        // and the reply's first byte on the wire (2 x 0.29 ms) is 1.43 ms.
        QCOMPARE(label->text(), QStringLiteral("Line: 100 exchanges\n2 retries, 0 give-ups\n1 register: turnaround 1.43 ms\n"
                                               "reply 4.00 ms, 99 % 4.00 ms"));
        QCOMPARE(label->toolTip(), panel->toolTip());

        // A hundred clean exchanges later the mark is gone.
        for (int i = 0; i < 100; ++i) {
            auto task = rig.link->readRegisters(1, 0, 1);
            QVERIFY(rig.clock.runUntilReady(task));
        }
        QVERIFY(!panel->autoFillBackground());
        QTRY_VERIFY2(label->text().startsWith(QStringLiteral("Line: 200 exchanges")), qPrintable(label->text()));

        // "Reset figures" in the label's menu starts them afresh; the port stays open.
        auto *reset = label->findChild<QAction *>(QStringLiteral("resetLinkFigures"));
        QVERIFY(reset);
        QCOMPARE(reset->text(), QStringLiteral("Reset figures"));
        reset->trigger();
        QTRY_VERIFY2(label->text().startsWith(QStringLiteral("Line: 0 exchanges\n0 retries, 0 give-ups")), qPrintable(label->text()));
        QVERIFY(hoveredToolTip(panel).contains(QStringLiteral("Exchanges: 0; attempts: 0;")));
        QVERIFY(panel->toolTip().startsWith(QStringLiteral("Port /dev/ttyUSB0, open since ")));
        auto task = rig.link->readRegisters(1, 0, 1);
        QVERIFY(rig.clock.runUntilReady(task));
        QTRY_VERIFY2(label->text().startsWith(QStringLiteral("Line: 1 exchange")), qPrintable(label->text()));
    }
};

QTEST_MAIN(LinkHealthShownTest)
#include "test_link_health_shown.moc"
