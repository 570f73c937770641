/*
 * Drives the Com Config form through ShellFixture, on a fake port and a virtual clock: button 1
 * shows the form, its Open/Close button starts a probe that writes one read request and waits in
 * virtual time for the reply, and the outcome decides whether the port stays open, which warning
 * appears and whether drive buttons 2 to 5 are enabled. Further cases cover closing or exiting
 * during the probe, a pulled adapter, a double click on Close, and how mapped devices are listed
 * and shown as plain text, escaped in tooltips and elided at the form's edge.
 */
#include "ShellFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {
// The exact warning expected whenever the port cannot be opened or the probe finds no complete
// reply.
const QString notFound = QStringLiteral("Com Not found! Please confirm connection and reconnect!");
// The exact bytes the probe must write; probeFindsTheDrive compares the fake port's written buffer
// against them.
const QByteArray probeRequest = QByteArray::fromHex("010300000001840A");
} // namespace

class ComConfigTest : public QObject {
    Q_OBJECT
private slots:
    void loadsWithCom1At38400();
    void probeFindsTheDrive();
    void shownAgainWhileOpenShowsClose();
    void probeOutcome_data();
    void probeOutcome();
    void portThatCannotBeOpened_data();
    void portThatCannotBeOpened();
    void closeDisablesTheDriveButtons();
    void pulledAdapterShowsThePortClosed();
    void doubleClickOnCloseLeavesThePortClosed();
    void closingDuringTheProbeWaitsForItsEnd();
    void exitDuringTheProbeEndsTheProgramAfterIt();
    void listsTheSystemsPortsEachTimeItOpens();
    void deviceTextsShowAsWritten();
    void longDeviceDetailsFitTheWindow();
};

void ComConfigTest::loadsWithCom1At38400()
{
    ShellFixture shell;
    shell.button(1)->trigger();
    ComConfigWindow *window = shell.comConfig();
    QVERIFY(window);
    QCOMPARE(shell.visibleWindows(), QStringList {"Form2"});
    QWidget *frame = shell.frameOf(QStringLiteral("Form2"));
    QCOMPARE(frame->windowTitle(), QStringLiteral("Com Config"));
    // At left 4500, top 1500 twips, showing all of its 4950 x 4380 twips.
    QCOMPARE(frame->pos(), QPoint(300, 100));
    // At 15 twips per pixel: 4500/15 = 300 and 1500/15 = 100 place the frame, 4950/15 = 330 and
    // 4380/15 = 292 size the form, which must lie inside its frame.
    QCOMPARE(window->size(), QSize(330, 292));
    QVERIFY(frame->rect().contains(window->geometry()));

    auto *ports = window->findChild<QComboBox *>(QStringLiteral("combo1(0)"));
    auto *bauds = window->findChild<QComboBox *>(QStringLiteral("combo1(1)"));
    auto *portLabel = window->findChild<QLabel *>(QStringLiteral("Label1(0)"));
    auto *baudLabel = window->findChild<QLabel *>(QStringLiteral("Label1(1)"));
    auto *device = window->findChild<QLabel *>(QStringLiteral("portDevice"));
    QVERIFY(ports && bauds && portLabel && baudLabel && device);
    QCOMPARE(portLabel->text(), QStringLiteral("Serial Port:"));
    QCOMPARE(baudLabel->text(), QStringLiteral("Baud   Rate:"));
    QCOMPARE(portLabel->buddy(), ports);
    QCOMPARE(baudLabel->buddy(), bauds);
    QVERIFY(!ports->isEditable() && !bauds->isEditable());

    // Twelve entries COM1 to COM12 are listed though only two devices are mapped; each carries its
    // number as item data, e.g. index 11 gives COM12 and 12.
    QCOMPARE(ports->count(), 12);
    QCOMPARE(ports->itemText(11), QStringLiteral("COM12"));
    QCOMPARE(ports->itemData(11).toInt(), 12);
    QCOMPARE(ports->currentText(), QStringLiteral("COM1"));
    QVERIFY(ports->isEnabled());
    QCOMPARE(bauds->count(), 3);
    QCOMPARE(bauds->currentText(), QStringLiteral("38400"));
    // The baud list sits at 38400 and is disabled, so portSettings reads 38400 with no parity, 8
    // data bits and 2 stop bits, as the probe test checks on the port.
    QVERIFY(!bauds->isEnabled());
    QCOMPARE(window->portNumber(), 1);
    QCOMPARE(window->portSettings(), QStringLiteral("38400,n,8,2"));
    QCOMPARE(shell.openPort()->text(), QStringLiteral("Open"));

    // The device behind the chosen entry is shown beside the list.
    QCOMPARE(device->text(), QStringLiteral("/dev/fake0"));
    // The fixture maps /dev/fake1 before /dev/fake0, yet COM1 shows /dev/fake0 and COM2
    // /dev/fake1, so the numbering does not follow the given order; COM3 has no device.
    ports->setCurrentIndex(1);
    QCOMPARE(window->portNumber(), 2);
    QCOMPARE(device->text(), QStringLiteral("/dev/fake1"));
    ports->setCurrentIndex(2);
    QCOMPARE(device->text(), QStringLiteral("not present"));
}

void ComConfigTest::probeFindsTheDrive()
{
    ShellFixture shell;
    shell.driveAnswers();
    shell.button(1)->trigger();
    // click() only starts the probe; no reply arrives until runUntilIdle advances the virtual
    // clock.
    shell.openPort()->click();
    QVERIFY(!shell.openPort()->isEnabled()); // busy until the probe has decided
    QVERIFY(shell.runUntilIdle());

    // Only the probe bytes were written, on the device behind COM1 and with the settings
    // portSettings names.
    QCOMPARE(shell.port->written, probeRequest);
    QCOMPARE(shell.port->device(), QStringLiteral("/dev/fake0"));
    QCOMPARE(shell.port->lastSettings.baudRate, 38400);
    QCOMPARE(shell.port->lastSettings.dataBits, 8);
    QCOMPARE(shell.port->lastSettings.stopBits, 2);
    QVERIFY(!shell.port->lastSettings.parity);
    QVERIFY(shell.port->isOpen());
    // The link keeps the rate in thousands: 38400 becomes 38.
    QCOMPARE(shell.link.state().baudKilo, qint16(38));
    QVERIFY(shell.messages.shown.isEmpty());
    // On success the form closes itself and the toolbar enables the drive buttons.
    QCOMPARE(shell.visibleWindows(), QStringList {});
    QVERIFY(shell.button(1)->isEnabled());
    QVERIFY(shell.driveButtonsEnabled(true));
    QVERIFY(shell.openPort()->isEnabled());
}

void ComConfigTest::shownAgainWhileOpenShowsClose()
{
    ShellFixture shell;
    shell.connectDrive();
    // Shown through the comConfiguration command while the port is open, the form offers Close and
    // locks the port list.
    shell.command(QStringLiteral("comConfiguration"))->trigger();
    QCOMPARE(shell.visibleWindows(), QStringList {"Form2"});
    QCOMPARE(shell.openPort()->text(), QStringLiteral("Close"));
    QVERIFY(!shell.comConfig()->findChild<QComboBox *>(QStringLiteral("combo1(0)"))->isEnabled());

    // Closed with its close box and shown again, the window loads afresh; the port stays open.
    QVERIFY(shell.frameOf(QStringLiteral("Form2"))->close());
    // Settling runs the deferred deletion, after which findChild no longer finds the form, while
    // the port stays open.
    ShellFixture::settle();
    QVERIFY(!shell.comConfig());
    QVERIFY(shell.port->isOpen());
    shell.button(1)->trigger();
    QCOMPARE(shell.openPort()->text(), QStringLiteral("Close"));
    QCOMPARE(shell.comConfig()->findChild<QComboBox *>(QStringLiteral("combo1(0)"))->currentText(),
             QStringLiteral("COM1"));
}

// Only a probe that gets no complete reply at all closes the port again: a
// late or damaged reply still shows that a drive is there.
void ComConfigTest::probeOutcome_data()
{
    // With an empty reply the responder delivers nothing, so the probe can only time out.
    QTest::addColumn<QByteArray>("reply"); // empty: no reply
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("staysOpen");
    QTest::addColumn<QStringList>("messages");

    const QByteArray good = ReplyBytes::readReply({0x0123});
    QByteArray damaged = good;
    // Flipping bit 6 of the fifth byte leaves the reply complete but failing its check; the drive
    // still counts as present, with a receive fault shown.
    damaged[4] = char(damaged[4] ^ 0x40);
    const QString receiveFault = QStringLiteral("Fail in  reveiving monitor datas \uFF01");

    QTest::newRow("at once") << good << 0 << true << QStringList {};
    // 6 ms still falls within the probe's waiting passes and 200 ms does not, both on the virtual
    // clock that runUntilIdle advances 1 ms at a time.
    QTest::newRow("late, after a few waiting passes") << good << 6 << true << QStringList {};
    QTest::newRow("damaged checksum") << damaged << 0 << true << QStringList {receiveFault};
    QTest::newRow("no drive") << QByteArray() << 0 << false << QStringList {notFound};
    QTest::newRow("too late for the waiting passes") << good << 200 << false << QStringList {notFound};
    // An exception reply is shorter than a read reply, so it counts as no complete reply and the
    // port is closed.
    QTest::newRow("exception reply, too short") << ReplyBytes::withCrc(QByteArray::fromHex("018302")) << 0 << false
                                                << QStringList {notFound};
}

void ComConfigTest::probeOutcome()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, delayMs);
    QFETCH(bool, staysOpen);
    QFETCH(QStringList, messages);

    ShellFixture shell;
    // Every write, whatever it asks, is answered with the row's reply after the row's delay.
    shell.port->responder = [&](const QByteArray &) {
        if (!reply.isEmpty())
            shell.port->deliverAt(shell.clock.nowMs() + delayMs, reply);
    };
    shell.button(1)->trigger();
    QVERIFY(shell.clickOpenPort());

    // Whatever the outcome, the probe sends one request and never retries.
    QCOMPARE(shell.port->requests.size(), 1); // a single attempt
    QCOMPARE(shell.port->isOpen(), staysOpen);
    QCOMPARE(shell.messages.texts(), messages);
    QCOMPARE(shell.driveButtonsEnabled(true), staysOpen);
    // On failure the form stays with Open offered again and the port list unlocked for another
    // choice.
    QCOMPARE(shell.visibleWindows(), staysOpen ? QStringList {} : QStringList {"Form2"});
    QCOMPARE(shell.openPort()->text(), staysOpen ? QStringLiteral("Close") : QStringLiteral("Open"));
    QVERIFY(shell.openPort()->isEnabled());
    if (!staysOpen) {
        QCOMPARE(shell.messages.shown.last().title, QStringLiteral("Com Err!"));
        QCOMPARE(shell.messages.shown.last().icon, MessageIcon::Warning);
        QVERIFY(shell.comConfig()->findChild<QComboBox *>(QStringLiteral("combo1(0)"))->isEnabled());
    }
}

void ComConfigTest::portThatCannotBeOpened_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("openFailure");
    // Two failures before any byte is sent: the fake port's open reports an OS error, or COM5
    // (index 4) has no device among the two mapped.
    QTest::newRow("device busy") << 0 << QStringLiteral("Device or resource busy");
    QTest::newRow("entry mapped to no device") << 4 << QString();
}

void ComConfigTest::portThatCannotBeOpened()
{
    QFETCH(int, entry);
    QFETCH(QString, openFailure);

    ShellFixture shell;
    shell.driveAnswers();
    if (!openFailure.isEmpty())
        shell.port->setOpenFails(openFailure);
    shell.button(1)->trigger();
    shell.comConfig()->findChild<QComboBox *>(QStringLiteral("combo1(0)"))->setCurrentIndex(entry);
    QVERIFY(shell.clickOpenPort());

    // Both end in the notFound warning; the empty written buffer shows no probe was tried.
    QCOMPARE(shell.messages.texts(), QStringList {notFound});
    QCOMPARE(shell.messages.shown.first().title, QStringLiteral("Com Err!"));
    QVERIFY(!shell.port->isOpen());
    QVERIFY(shell.port->written.isEmpty());
    QVERIFY(shell.driveButtonsEnabled(false));
    QCOMPARE(shell.openPort()->text(), QStringLiteral("Open"));
    QVERIFY(shell.openPort()->isEnabled());
}

void ComConfigTest::closeDisablesTheDriveButtons()
{
    ShellFixture shell;
    // connectDrive leaves the form closed, so button 1 shows it again with Close offered, and the
    // click closes the port.
    shell.connectDrive();
    shell.button(1)->trigger();
    QVERIFY(shell.clickOpenPort());

    QVERIFY(!shell.port->isOpen());
    QVERIFY(shell.button(1)->isEnabled());
    QVERIFY(shell.driveButtonsEnabled(false));
    QCOMPARE(shell.openPort()->text(), QStringLiteral("Open"));
    QVERIFY(shell.comConfig()->findChild<QComboBox *>(QStringLiteral("combo1(0)"))->isEnabled());
    QCOMPARE(shell.link.state().baudKilo, qint16(38));
    QCOMPARE(shell.port->requests.size(), 1); // closing sends nothing
    QCOMPARE(shell.visibleWindows(), QStringList {"Form2"});
}

// The second click of a double click on Close lands on "Open", which has
// just taken its place: it is swallowed. A later deliberate click opens.
void ComConfigTest::doubleClickOnCloseLeavesThePortClosed()
{
    ShellFixture shell;
    shell.connectDrive();
    shell.button(1)->trigger();
    QCOMPARE(shell.openPort()->text(), QStringLiteral("Close"));
    // Requests sent so far, so the comparison below shows the double click sent no probe.
    const qsizetype requests = shell.port->requests.size();
    // As the platform reports a double click: a click, then the double-click event and its release.
    QTest::mouseClick(shell.openPort(), Qt::LeftButton);
    QTest::mouseDClick(shell.openPort(), Qt::LeftButton);
    QTest::mouseRelease(shell.openPort(), Qt::LeftButton);
    QVERIFY(shell.runUntilIdle());
    QVERIFY(!shell.port->isOpen());
    QCOMPARE(shell.openPort()->text(), QStringLiteral("Open"));
    QCOMPARE(shell.port->requests.size(), requests);

    // The last argument delays the click by 1000 ms, so it is not taken as part of the earlier
    // double click and opens the port.
    QTest::mouseClick(shell.openPort(), Qt::LeftButton, {}, QPoint(), 1000);
    QVERIFY(shell.runUntilIdle());
    QVERIFY(shell.port->isOpen());
}

void ComConfigTest::pulledAdapterShowsThePortClosed()
{
    ShellFixture shell;
    shell.connectDrive();
    // vanish() removes the device under an open port; toolbar and form must both show the port
    // closed without any click.
    shell.port->vanish();

    QVERIFY(shell.driveButtonsEnabled(false));
    shell.button(1)->trigger();
    QCOMPARE(shell.openPort()->text(), QStringLiteral("Open"));
    QVERIFY(shell.comConfig()->findChild<QComboBox *>(QStringLiteral("combo1(0)"))->isEnabled());

    // The drive-window rule sees the closed port too.
    shell.command(QStringLiteral("currentLoop"))->trigger();
    QCOMPARE(shell.messages.texts(), QStringList {"Please configure COM first!"});
}

void ComConfigTest::closingDuringTheProbeWaitsForItsEnd()
{
    ShellFixture shell;
    shell.driveAnswers(3);
    shell.button(1)->trigger();
    shell.openPort()->click();
    // driveAnswers(3) delays the reply 3 ms, so right after the click the probe is still waiting.
    QVERIFY(shell.comConfig()->isBusy());

    // The close is refused while busy but held: once runUntilIdle lets the probe finish, the form
    // goes on its own.
    QVERIFY(!shell.frameOf(QStringLiteral("Form2"))->close());
    QVERIFY(shell.comConfig());
    QVERIFY(shell.runUntilIdle());

    // The probe decided, the toolbar followed, and then the window went.
    QVERIFY(shell.port->isOpen());
    QVERIFY(shell.driveButtonsEnabled(true));
    QVERIFY(!shell.comConfig());
    QCOMPARE(shell.visibleWindows(), QStringList {});
}

void ComConfigTest::exitDuringTheProbeEndsTheProgramAfterIt()
{
    ShellFixture shell;
    shell.driveAnswers(3);
    shell.button(1)->trigger();
    shell.openPort()->click();
    QVERIFY(shell.comConfig()->isBusy());

    // Button 8 asks the program to end; the main window stays until the probe is done and closes
    // afterwards.
    shell.button(8)->trigger();
    QVERIFY(shell.window.isVisible());
    QVERIFY(shell.runUntilIdle());
    QTRY_VERIFY(!shell.window.isVisible());
    // The port the probe left open is closed on the way out.
    QVERIFY(!shell.port->isOpen());
}

void ComConfigTest::listsTheSystemsPortsEachTimeItOpens()
{
    ShellFixture shell;
    QStringList system {QStringLiteral("/dev/ttyS0")};
    // The map now reads the system's list through a lambda over the local list, so appending to it
    // changes what the next showing of the form lists; COM3 is tied to /tmp/tk730 by hand.
    shell.ports = PortMap::following([&system] { return system; });
    shell.ports.setDevice(3, QStringLiteral("/tmp/tk730"));
    shell.button(1)->trigger();
    const auto device = [&shell] {
        return shell.comConfig()->findChild<QLabel *>(QStringLiteral("portDevice"))->toolTip();
    };
    const auto choose = [&shell](int index) {
        shell.comConfig()->findChild<QComboBox *>(QStringLiteral("combo1(0)"))->setCurrentIndex(index);
    };
    // Index 1 is COM2; with only /dev/ttyS0 present it has no device yet.
    choose(1);
    QCOMPARE(device(), QStringLiteral("not present"));

    // An adapter plugged in while the window was closed shows up when it opens again.
    shell.frameOf(QStringLiteral("Form2"))->close();
    ShellFixture::settle();
    // The new adapter becomes COM2 after /dev/ttyS0, while the hand-set COM3 keeps /tmp/tk730.
    system << QStringLiteral("/dev/ttyUSB0");
    shell.button(1)->trigger();
    choose(1);
    QCOMPARE(device(), QStringLiteral("/dev/ttyUSB0"));
    choose(2);
    QCOMPARE(device(), QStringLiteral("/tmp/tk730"));
}

// What the system or the adapter reports about a device (its maker,
// description, serial number) is shown letter for letter, never as markup.
void ComConfigTest::deviceTextsShowAsWritten()
{
    ShellFixture shell;
    // A device path holding markup, which any label rendering rich text would change.
    const QString odd = QStringLiteral("/tmp/<b>FTDI</b><img src=x>");
    shell.ports = PortMap::fromDevices({odd});
    shell.button(1)->trigger();
    auto *device = shell.comConfig()->findChild<QLabel *>(QStringLiteral("portDevice"));
    auto *details = shell.comConfig()->findChild<QLabel *>(QStringLiteral("portDetails"));
    QVERIFY(device && details);
    QCOMPARE(device->textFormat(), Qt::PlainText);
    QCOMPARE(details->textFormat(), Qt::PlainText);
    QCOMPARE(details->text(), QStringLiteral("not present now"));
    // Tooltips are rich text, so the path must appear there with its angle brackets escaped.
    QVERIFY2(details->toolTip().contains(QStringLiteral("/tmp/&lt;b&gt;FTDI&lt;/b&gt;&lt;img src=x&gt;")),
             qPrintable(details->toolTip()));
}

// A long description (a link to a pseudo-terminal) is cut with "…" at the
// window's edge, never by it; the tooltip keeps it whole.
void ComConfigTest::longDeviceDetailsFitTheWindow()
{
    // A real pseudo-terminal and a symlink to it in a temporary directory give the map a device
    // with a long description.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0);
    QVERIFY(grantpt(master) == 0 && unlockpt(master) == 0);
    const QString terminal = QString::fromLocal8Bit(ptsname(master));
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("tk730-bench-line"));
    QVERIFY(QFile::link(terminal, link));

    ShellFixture shell;
    shell.ports = PortMap::fromDevices({link});
    shell.button(1)->trigger();
    auto *details = shell.comConfig()->findChild<QLabel *>(QStringLiteral("portDetails"));
    QVERIFY(details);
    const QString whole = QStringLiteral("leads to %1; pseudo-terminal (a simulated drive or another program)").arg(terminal);
    // The whole text is wider than the label, so the shown text must be a prefix of it plus an
    // ellipsis and must itself fit.
    QVERIFY(details->fontMetrics().horizontalAdvance(whole) > details->contentsRect().width()); // too long to show whole
    QVERIFY(details->text().endsWith(QStringLiteral("\u2026")));
    QVERIFY(whole.startsWith(details->text().chopped(1)));
    QVERIFY(details->fontMetrics().horizontalAdvance(details->text()) <= details->contentsRect().width());
    // The label's geometry, moved into form coordinates by its parent's position, must lie inside
    // the form.
    QVERIFY(QRect(QPoint(0, 0), shell.comConfig()->size()).contains(details->geometry().translated(details->parentWidget()->pos())));
    // The untruncated text stays available in the accessible description and the tooltip.
    QCOMPARE(details->accessibleDescription(), whole);
    QVERIFY(details->toolTip().contains(QStringLiteral("pseudo-terminal (a simulated drive or another program)")));
    ::close(master);
}

QTEST_MAIN(ComConfigTest)
#include "test_com_config.moc"
