/*
 * Drives the tuning window against the simulated drive in virtual time. The tests cover its
 * layout, the load that reads both gains, Enter and key filtering in the boxes, Start's
 * write-run-capture sequence with its timing and clamping, Auto's hand-off to the drive, and
 * failures at each step. Each test builds a fresh rig and queues faults on the drive's slave where
 * a failure is wanted. It then acts through widgets found by object name, settles, and compares
 * the decoded requests, shown messages, status text and the link's idle flag. Timing is measured
 * between one request's last byte and the next one's first byte.
 */
#include "CurrentLoopWindowRig.h"
#include "ReplyBytes.h"

#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using Rig = CurrentLoopWindowRig;

namespace {
// Status text while a command talks to the drive; over is the text once it has ended.
const QString busy = QStringLiteral("In Communications Equipment\u2026\u2026");
const QString over = QStringLiteral("Communication Over\uFF01");
// These texts use full-width exclamation marks (U+FF01) and must be compared exactly; the
// com-error pair follows failed Start or Auto writes, the cable pair a failed load or Enter write.
const QString comErrorText = QStringLiteral("Please check connection and restart\uFF01");
const QString comErrorTitle = QStringLiteral("Com Error\uFF01");
const QString cableText = QStringLiteral("Please check if the communication cable or the drive is ok\uFF01");
const QString cableTitle = QStringLiteral("Com Err\uFF01");

// From the last byte of request `from` to the first byte of the request after it.
qint64 gapAfter(const QList<Rig::Request> &requests, int from)
{
    // Needs from + 1 inside the list; for example, a last byte at 10 ms and the next first byte at
    // 26 ms give 16.
    return requests[from + 1].firstByteMs - requests[from].lastByteMs;
}

// Sends a single KeyPress straight to the box, with no focus change and no release, so the window
// sees exactly one press.
void typeKey(QLineEdit *box, Qt::Key key, const QString &text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(box, &press);
}
} // namespace

// The tuning window's load, keys, Start and Auto against the simulated drive.
class CurrentLoopWindowTest : public QObject {
    Q_OBJECT
private slots:
    // I-test entered while a Start runs: the step used the test current of the
    // click, and so do the figures kept of it; the new one is taken afterwards.
    void testCurrentEnteredDuringStartIsTakenAfterIt()
    {
        CurrentLoopWindowRig rig;
        rig.setText(2, QStringLiteral("1"));
        QList<StepRun> runs;
        QObject::connect(rig.window, &CurrentLoopWindow::captureTaken, rig.window, [&runs](const StepRun &run) { runs << run; });
        const qsizetype before = rig.requests().size();
        rig.button("Command1")->click();
        // By 5 ms Start has already taken the test current of 1, so the 2 entered now must not
        // reach this run.
        rig.clock.advance(5);
        rig.setText(2, QStringLiteral("2"));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QCoreApplication::sendEvent(rig.box(2), &enter);
        QVERIFY(rig.settle());

        // 1 A goes out as 1024 in register 4; 2048 would be the later 2 A, and it must be absent.
        QVERIFY(rig.requests().mid(before).contains(CurrentLoopWindowRig::write(4, 1024)));
        QVERIFY(!rig.requests().mid(before).contains(CurrentLoopWindowRig::write(4, 2048)));
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs[0].testCurrent, 1.0f);
        // The new value is stored only after the run, while the run's record keeps 1.0.
        QCOMPARE(rig.values.testCurrent, 2.0f);
        QCOMPARE(rig.text(2), QStringLiteral("2"));
    }

    void windowAndControls()
    {
        Rig rig;
        QCOMPARE(rig.window->objectName(), QStringLiteral("Form1"));
        QCOMPARE(rig.window->windowTitle(), QStringLiteral("Current Tuning"));
        QCOMPARE(rig.window->size(), QSize(581, 365));
        QCOMPARE(rig.plot()->size(), QSize(437, 206));
        QVERIFY(!rig.plot()->accessibleName().isEmpty());
        const QStringList labels {"Kp:", "Ki:", "I-test:"};
        for (int i = 0; i < 3; ++i) {
            auto *label = rig.window->findChild<QLabel *>(QStringLiteral("Label1(%1)").arg(i));
            QCOMPARE(label->text(), labels[i]);
            // Each label is the buddy of its box, so the label's mnemonic moves focus to the right
            // box.
            QCOMPARE(label->buddy(), rig.box(i));
            QCOMPARE(rig.box(i)->alignment(), Qt::AlignCenter);
        }
        QCOMPARE(rig.button("Command1")->text(), QStringLiteral("Start"));
        QCOMPARE(rig.button("Command2")->text(), QStringLiteral("Auto"));
        QCOMPARE(rig.dataSource()->interval(), 100);
        // The 100 ms data-source timer runs only once a capture exists.
        QVERIFY(!rig.dataSource()->isActive());
    }

    void loadReadsBothGains()
    {
        Rig rig(Rig::LoadPending);
        // 40000 is above the signed 16-bit range; the box must show it unsigned, not as a negative
        // number.
        rig.model().setRam(0, 40000); // shown unsigned
        rig.model().setRam(1, 250);
        QSignalSpy statusSpy(&rig.status, &StatusText::textChanged);
        rig.open();

        // The load reads register 0 and then register 1, one word each, and writes nothing.
        QCOMPARE(rig.requests(), (QList<Rig::Request> {Rig::read(0, 1), Rig::read(1, 1)}));
        // w (7 ms) after the send and once more after the success.
        QVERIFY(gapAfter(rig.requests(), 0) >= 1 + 7 + 7);
        // The upper bound allows 2 ms of slack over the two 7 ms waits.
        QVERIFY(gapAfter(rig.requests(), 0) <= 1 + 7 + 7 + 2);
        QCOMPARE(rig.text(0), QStringLiteral("40000"));
        QCOMPARE(rig.text(1), QStringLiteral("250"));
        QCOMPARE(rig.text(2), QString());
        QCOMPARE(rig.values.currentKp, 40000.0f);
        // Exactly two status changes: busy as the load starts, over when it ends.
        QCOMPARE(statusSpy.size(), 2);
        QCOMPARE(statusSpy[0][0].toString(), busy);
        QCOMPARE(rig.status.text(), over);
        QVERIFY(rig.link.state().linkIdle);
        QVERIFY(rig.window->isEnabled());
        QVERIFY(rig.appState.windowOpen[1]);
    }

    void loadWithoutDriveDisablesTheWindow()
    {
        Rig rig(Rig::LoadPending);
        // One answer and then twelve drops: Kp is read once, and the Ki read goes out twelve
        // times, 1 + 12 = 13 requests.
        rig.answerThenDrop(1, 12); // Kp answers, Ki never
        rig.open();
        QCOMPARE(rig.requests().size(), 13);
        QCOMPARE(rig.requests().last(), Rig::read(1, 1));
        QCOMPARE(rig.messages.shown.size(), 1);
        QCOMPARE(rig.messages.shown[0].text, cableText);
        QCOMPARE(rig.messages.shown[0].title, cableTitle);
        // Kp shows the 1000 the simulated drive holds; Ki stays empty because it was never read.
        QCOMPARE(rig.text(0), QStringLiteral("1000"));
        QCOMPARE(rig.text(1), QString());
        QVERIFY(!rig.window->isEnabled());
        QVERIFY(rig.window->hasFailed());
        // After the failure the busy text stays on, yet the link is released.
        QCOMPARE(rig.status.text(), busy);
        QVERIFY(rig.link.state().linkIdle);
    }

    void startWritesRunsAndCaptures()
    {
        Rig rig;
        rig.setText(2, QStringLiteral("1"));
        const int before = rig.requests().size();
        rig.button("Command1")->click();
        // Start disables itself the moment it is clicked, before any reply arrives.
        QVERIFY(!rig.button("Command1")->isEnabled());
        QCOMPARE(rig.status.text(), busy);
        QVERIFY(!rig.link.state().linkIdle);
        QVERIFY(rig.settle());

        const QList<Rig::Request> requests = rig.requests().mid(before);
        // Kp 1000 and Ki 200 as loaded, 1 A as 1024 in register 4, 2 <- 1 starts the step, then
        // 200 words are read from register 5.
        QCOMPARE(requests, (QList<Rig::Request> {Rig::write(0, 1000), Rig::write(1, 200), Rig::write(4, 1024),
                                                 Rig::write(2, 1), Rig::read(5, 200)}));
        // Waits between the requests: w after the send and after the success
        // for Kp and Ki; s (raised to the echo's wire time) and then w for the
        // test current; 502 ms before the start command's echo is taken.
        QVERIFY(gapAfter(requests, 0) >= 1 + 7 + 7 && gapAfter(requests, 0) <= 17);
        QVERIFY(gapAfter(requests, 1) >= 1 + 7 + 7 && gapAfter(requests, 1) <= 17);
        // The test current's echo is first looked for after the short wait,
        // which the echo's wire time raises from 1 to 6 ms (not after w,
        // 7 ms): 1 ms after the last byte, 6 ms, 1 ms after taking the echo,
        // then w.
        QVERIFY2(gapAfter(requests, 2) >= 1 + 6 + 1 + 7 && gapAfter(requests, 2) <= 1 + 6 + 1 + 7,
                 qPrintable(QString::number(gapAfter(requests, 2))));
        // 1 ms after the last byte plus the 502 ms wait, with up to 3 ms of slack.
        QVERIFY(gapAfter(requests, 3) >= 1 + 502 && gapAfter(requests, 3) <= 1 + 502 + 3);
        // The 405-byte reply needs about 116 ms on the wire; it is read once, whole.
        const qint64 captureTook = rig.finishedAt.last() - requests[4].lastByteMs;
        // Measured to the finishedAt instant; the lower bound is 1 ms plus the reply's 117 ms on
        // the wire, the upper one allows up to 120 + 12 + 2 ms more.
        QVERIFY2(captureTook >= 1 + 117 && captureTook <= 1 + 120 + 12 + 2, qPrintable(QString::number(captureTook)));

        const QVector<float> &response = rig.plot()->stepResponse();
        QCOMPARE(response.size(), 200);
        for (int t = 0; t < 200; ++t)
            QCOMPARE(response[t], float(qint16(rig.model().ram(5 + t))) / 1024.0f);
        // The last sample lies within 5 % of the 1 A test current.
        QVERIFY(response[199] > 0.95f && response[199] < 1.05f);
        QCOMPARE(rig.values.sampleCount, qint16(200));
        QCOMPARE(rig.plot()->views().viewLevel(), 0);
        // The full view spans three times the test current: 1 A gives a top of 3 and a height of
        // -6, and 200 samples give a width of 199.
        QCOMPARE(rig.plot()->views().current().viewTop, 3.0f);
        QCOMPARE(rig.plot()->views().current().viewHeight, -6.0f);
        QCOMPARE(rig.plot()->views().current().viewWidth, qint16(199));
        QVERIFY(rig.dataSource()->isActive());
        QVERIFY(rig.button("Command1")->isEnabled());
        QCOMPARE(rig.status.text(), over);
        QVERIFY(rig.link.state().linkIdle);
        QVERIFY(rig.messages.shown.isEmpty());
        QVERIFY(!rig.window->findChild<QLabel *>(QStringLiteral("stepMetrics"))->text().isEmpty());
    }

    void captureKeepsNegativeSamples()
    {
        // A real step response starts around zero with noise and may
        // undershoot: the first samples of this capture are negative, one of
        // them -0.5 A exactly (0xFE00).
        QList<quint16> words {0xFFFD, 0xFE00, 0xFE00, 0xFF00, 0xFFF0};
        // Samples from index 5 on rise by 64 per step: index 5 gives 64 (0.0625 A), and the cap of
        // 1024 (1 A) is reached at index 20.
        while (words.size() < 200)
            words << quint16(qMin(1024, 64 * (words.size() - 4)));
        const QByteArray reply = ReplyBytes::readReplyOf(words, 144);
        // 200 words make 400 data bytes, plus 5 bytes of framing, for 405.
        QCOMPARE(reply.size(), 405);

        Rig rig;
        rig.setText(2, QStringLiteral("1"));
        const auto simulated = rig.port.responder;
        // Only the capture read gets the crafted reply; every other request goes to the simulated
        // responder that was saved before.
        rig.port.responder = [&rig, simulated, reply](const QByteArray &request) {
            // This prefix matches the capture read of 200 words from register 5.
            if (request.startsWith(QByteArray::fromHex("0103000500C8")))
                rig.port.deliverAt(rig.clock.nowMs() + 117, reply); // its wire time at 38400 baud
            else
                simulated(request);
        };
        QVERIFY(rig.startAndSettle());
        QVERIFY(rig.messages.shown.isEmpty());

        const QVector<float> &response = rig.plot()->stepResponse();
        QCOMPARE(response.size(), 200);
        // 0xFFFD is -3, 0xFE00 is -512 and 0xFF00 is -256, so dividing by 1024 keeps their signs.
        QCOMPARE(response.mid(0, 5), (QVector<float> {-3 / 1024.0f, -0.5f, -0.5f, -0.25f, -16 / 1024.0f}));
        QCOMPARE(response[5], 0.0625f);
        QCOMPARE(response[199], 1.0f);

        // Full view from +3 A to -3 A: the zero line at row 103, -0.5 A at
        // row 120. Between samples 1 and 2 (column 3) the curve runs there,
        // below the zero line.
        rig.plot()->tick();
        rig.plot()->tick();
        const QImage image = rig.plot()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QList<int> curveRows;
        for (int y = 0; y < image.height(); ++y) {
            // Collects the rows in column 3 that have exactly the curve's colour.
            if (image.pixelColor(3, y) == QColor(28, 249, 105))
                curveRows << y;
        }
        QVERIFY(!curveRows.isEmpty());
        // Every curve pixel in that column lies within 2 rows of row 120, the -0.5 A row.
        for (int row : curveRows)
            QVERIFY2(row >= 118 && row <= 122, qPrintable(QString::number(row)));
    }

    void startClampsTheBoxes_data()
    {
        QTest::addColumn<QString>("kp");
        QTest::addColumn<QString>("ki");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QList<int>>("sent"); // registers 0, 1 and 4
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<float>("plotSpan");

        // On Start, Kp 0 becomes 1 but Ki 0 stays 0, and an empty test current becomes 0, with a
        // view of ±0.2.
        QTest::newRow("zeros and empty") << "0" << "0" << "" << QList<int> {1, 0, 0}
                                         << QStringList {"1", "0", "0"} << 0.2f;
        // Gains are capped at 65535 and the test current at 5 A, sent as 5 × 1024 = 5120; the view
        // becomes ±15.
        QTest::newRow("beyond the limits") << "70000" << "70000" << "7" << QList<int> {65535, 65535, 5120}
                                           << QStringList {"65535", "65535", "5"} << 15.0f;
        // A box may show 2.5 while 2 is sent; the gains send their integer part, and 1.5 A goes
        // out as 1536.
        QTest::newRow("fractions") << "2.5" << "12abc" << "1.5" << QList<int> {2, 12, 1536}
                                   << QStringList {"2.5", "12", "1.5"} << 4.5f;
        // Only the leading number counts: "1.2.3" shows 1.2 and sends 1, and "0.25x" sends 256.
        QTest::newRow("leading number only") << "1.2.3" << "" << "0.25x" << QList<int> {1, 0, 256}
                                             << QStringList {"1.2", "0", "0.25"} << 0.75f;
    }
    void startClampsTheBoxes()
    {
        QFETCH(QString, kp);
        QFETCH(QString, ki);
        QFETCH(QString, current);
        QFETCH(QList<int>, sent);
        QFETCH(QStringList, shown);
        QFETCH(float, plotSpan);
        Rig rig;
        rig.setText(0, kp);
        rig.setText(1, ki);
        rig.setText(2, current);
        const int before = rig.requests().size();
        QVERIFY(rig.startAndSettle());
        const auto requests = rig.requests().mid(before);
        QCOMPARE(requests.mid(0, 3),
                 (QList<Rig::Request> {Rig::write(0, sent[0]), Rig::write(1, sent[1]), Rig::write(4, sent[2])}));
        QCOMPARE((QStringList {rig.text(0), rig.text(1), rig.text(2)}), shown);
        // The view top is three times the test current (1.5 A gives 4.5), or 0.2 when the current
        // is 0.
        QCOMPARE(rig.plot()->views().current().viewTop, plotSpan);
        QCOMPARE(rig.plot()->views().current().viewHeight, -2 * plotSpan);
    }

    void enterClampsAndWrites_data()
    {
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("sent"); // -1: nothing sent

        // Enter clamps as Start does, except that Ki 0 also becomes 1 on Enter.
        QTest::newRow("Kp 0") << 0 << "0" << "1" << 1;
        QTest::newRow("Kp 70000") << 0 << "70000" << "65535" << 65535;
        QTest::newRow("Ki 0 becomes 1 on Enter") << 1 << "0" << "1" << 1;
        QTest::newRow("Ki 350") << 1 << "350" << "350" << 350;
        // The test current is only clamped and stored on Enter; nothing goes to the drive.
        QTest::newRow("test current 7") << 2 << "7" << "5" << -1;
        QTest::newRow("test current empty") << 2 << "" << "0" << -1;
    }
    void enterClampsAndWrites()
    {
        QFETCH(int, box);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(int, sent);
        Rig rig;
        rig.setText(box, typed);
        const int before = rig.requests().size();
        typeKey(rig.box(box), Qt::Key_Return, QStringLiteral("\r"));
        QVERIFY(rig.settle());
        QCOMPARE(rig.text(box), shown);
        const auto requests = rig.requests().mid(before);
        if (sent < 0) {
            QVERIFY(requests.isEmpty());
            QCOMPARE(rig.values.testCurrent, shown.toFloat());
        } else {
            QCOMPARE(requests, QList<Rig::Request> {Rig::write(box, sent)});
            QCOMPARE(rig.model().ram(box), quint16(sent));
        }
        QCOMPARE(rig.status.text(), over);
        QVERIFY(rig.link.state().linkIdle);
    }

    void keysOtherThanDigitsAreDiscarded()
    {
        Rig rig;
        rig.setText(2, QString());
        QSignalSpy statusSpy(&rig.status, &StatusText::textChanged);
        rig.box(2)->setFocus();
        // Letters and the minus sign are dropped, leaving "1.5".
        QTest::keyClicks(rig.box(2), QStringLiteral("1a-.5e"));
        QCOMPARE(rig.text(2), QStringLiteral("1.5"));
        QTest::keyClick(rig.box(2), Qt::Key_Backspace);
        QCOMPARE(rig.text(2), QStringLiteral("1."));
        // Every key, kept or not, passes the status through both texts.
        QCOMPARE(statusSpy.size(), 2 * 7);
        // Entries 2 and 3 belong to the dropped 'a', which still passes through busy and over.
        QCOMPARE(statusSpy[2][0].toString(), busy);
        QCOMPARE(statusSpy[3][0].toString(), over);
        // Tab moves on to the next control, as in any window.
        typeKey(rig.box(2), Qt::Key_Tab, QStringLiteral("\t"));
        // Tab adds no status changes and no requests.
        QCOMPARE(statusSpy.size(), 2 * 7);
        QCOMPARE(rig.requests().size(), 2); // only the load's
    }

    void enterFailureDisablesTheWindow()
    {
        Rig rig;
        // No answers at all: the Kp write goes out twelve times and then fails.
        rig.answerThenDrop(0, 12);
        rig.setText(0, QStringLiteral("1500"));
        typeKey(rig.box(0), Qt::Key_Return, QStringLiteral("\r"));
        QVERIFY(rig.settle());
        // The 2 load reads plus the 12 tries.
        QCOMPARE(rig.requests().size(), 2 + 12);
        QCOMPARE(rig.messages.shown.size(), 1);
        QCOMPARE(rig.messages.shown[0].text, cableText);
        QCOMPARE(rig.messages.shown[0].title, cableTitle);
        QVERIFY(!rig.window->isEnabled());
        QCOMPARE(rig.status.text(), busy);
    }

    void startWithoutDrive()
    {
        Rig rig;
        rig.setText(2, QStringLiteral("1"));
        QVERIFY(rig.startAndSettle()); // a first capture, to see that it stays
        const QVector<float> capture = rig.plot()->stepResponse();
        rig.answerThenDrop(0, 12);
        rig.setText(2, QStringLiteral("2"));
        const int before = rig.requests().size();
        QVERIFY(rig.startAndSettle());

        const auto requests = rig.requests().mid(before);
        // Start stops at its first write: Kp is tried twelve times, and Ki, the test current and
        // the start command never go out.
        QCOMPARE(requests.size(), 12);
        for (const auto &request : requests)
            QCOMPARE(request, Rig::write(0, 1000));
        QCOMPARE(rig.messages.shown.size(), 1);
        QCOMPARE(rig.messages.shown[0].text, comErrorText);
        QCOMPARE(rig.messages.shown[0].title, comErrorTitle);
        QVERIFY(!rig.window->isEnabled());
        QVERIFY(!rig.button("Command1")->isEnabled());
        QVERIFY(!rig.dataSource()->isActive());
        QCOMPARE(rig.status.text(), busy);
        QVERIFY(rig.link.state().linkIdle);
        // A failed Start leaves the earlier capture on the plot.
        QCOMPARE(rig.plot()->stepResponse(), capture);
        QCOMPARE(rig.text(2), QStringLiteral("2")); // not yet taken when Kp failed
    }

    void startFailingLateKeepsWhatWasWritten()
    {
        Rig rig;
        rig.answerThenDrop(3, 12); // Kp, Ki and the test current go through
        // Kp 0 is clamped to 1 and the test current 9 to 5, sent as 5120.
        rig.setText(0, QStringLiteral("0"));
        rig.setText(2, QStringLiteral("9"));
        QVERIFY(rig.startAndSettle());
        // The start command is the write that got no answers, so no capture was read.
        QCOMPARE(rig.requests().last(), Rig::write(2, 1));
        QCOMPARE(rig.text(0), QStringLiteral("1"));
        QCOMPARE(rig.text(2), QStringLiteral("5"));
        QCOMPARE(rig.model().ram(4), quint16(5120));
        QCOMPARE(rig.messages.shown.size(), 1);
        QVERIFY(rig.plot()->stepResponse().isEmpty());
    }

    // A gain entered while Start runs is written once Start has ended, so the
    // box and the drive agree; Auto is refused (disabled) meanwhile.
    void gainEnteredDuringStartIsWrittenAfterItAndAutoIsRefused()
    {
        Rig rig;
        rig.setText(2, QStringLiteral("1"));
        rig.button("Command1")->click();
        rig.clock.advance(100); // the step command runs: Kp, Ki and the test current are taken
        rig.setText(1, QStringLiteral("300"));
        typeKey(rig.box(1), Qt::Key_Return, QStringLiteral("\r"));
        QVERIFY(!rig.button("Command2")->isEnabled());
        // A click on the disabled button does nothing.
        rig.button("Command2")->click();
        typeKey(rig.box(2), Qt::Key_2, QStringLiteral("2")); // typing still works
        QVERIFY(!rig.link.state().linkIdle);
        QVERIFY(rig.settle());
        // The box had "1", and the 2 typed during Start is appended, giving "12".
        QCOMPARE(rig.text(2), QStringLiteral("12"));
        const auto requests = rig.requests();
        // 2 load reads, Start's 5 requests, then the one Ki write held back until Start ended.
        QCOMPARE(requests.size(), 2 + 5 + 1);
        QCOMPARE(requests.last(), Rig::write(1, 300));
        QCOMPARE(rig.model().ram(1), quint16(300));
        QCOMPARE(rig.text(1), QStringLiteral("300"));
        QVERIFY(rig.messages.shown.isEmpty());
        QCOMPARE(rig.status.text(), over);
        QVERIFY(rig.link.state().linkIdle);
    }

    // Start is refused while the drive tunes itself: the gains it chooses are
    // not overwritten, and Auto reads back what the drive chose.
    void startDuringAutoIsRefused()
    {
        Rig rig;
        const int before = rig.requests().size();
        rig.button("Command2")->click();
        rig.clock.advance(3); // Auto's write of register 97 is on the line
        QVERIFY(!rig.button("Command1")->isEnabled());
        rig.button("Command1")->click();
        QVERIFY(rig.settle());
        QCOMPARE(rig.requests().mid(before),
                 (QList<Rig::Request> {Rig::write(97, 1), Rig::read(0, 1), Rig::read(1, 1), Rig::write(2, 0)}));
        QCOMPARE(rig.values.currentKp, float(rig.model().ram(0)));
        // After Auto, the window closes itself.
        QVERIFY(!rig.window->isVisible());
    }

    void startClickedDuringAGainWriteQueuesBehindIt()
    {
        Rig rig;
        rig.setText(1, QStringLiteral("300"));
        rig.setText(2, QStringLiteral("1"));
        typeKey(rig.box(1), Qt::Key_Return, QStringLiteral("\r"));
        rig.clock.advance(3);
        rig.button("Command1")->click();
        rig.clock.advance(30); // the gain write has ended, Start runs on
        QVERIFY(!rig.link.state().linkIdle);
        QCOMPARE(rig.status.text(), busy);
        QVERIFY(rig.settle());
        QCOMPARE(rig.requests().mid(2, 2), (QList<Rig::Request> {Rig::write(1, 300), Rig::write(0, 1000)}));
        QCOMPARE(rig.status.text(), over);
        QVERIFY(rig.link.state().linkIdle);
    }

    void autoLetsTheDriveTuneAndCloses()
    {
        Rig rig;
        // Register 74 holds 4096 for the 4.0 passed to the model's autoTune below.
        rig.model().setRam(74, 4096); // 4 ohm
        const int before = rig.requests().size();
        rig.button("Command2")->click();
        QVERIFY(rig.settle());

        // The expected gains come from the model's own tuning, so the window must read back
        // exactly what the drive chose.
        const auto tuned = rig.model().currentLoop().autoTune(4.0);
        QCOMPARE(rig.requests().mid(before),
                 (QList<Rig::Request> {Rig::write(97, 1), Rig::read(0, 1), Rig::read(1, 1), Rig::write(2, 0)}));
        QCOMPARE(rig.messages.shown.size(), 1);
        QCOMPARE(rig.messages.shown[0].text, QStringLiteral("Current loop testing interface will be closed!"));
        QCOMPARE(rig.messages.shown[0].title, QStringLiteral("prompt"));
        QCOMPARE(rig.values.currentKp, float(tuned.kp));
        QCOMPARE(rig.values.currentKi, float(tuned.ki));
        QVERIFY(!rig.window->isVisible());
        // Closing after Auto clears both the window's open flag and the child-open flag.
        QVERIFY(!rig.appState.windowOpen[1]);
        QVERIFY(!rig.appState.childOpen);
    }

    void autoKeepsAGainWhoseReadFailed()
    {
        Rig rig;
        // The 97 write is answered, then the Kp read goes unanswered four times.
        rig.drive.slave().faults().enqueue(Fault::pass());
        rig.drive.slave().faults().enqueue(Fault::drop().times(4)); // the Kp read
        rig.button("Command2")->click();
        QVERIFY(rig.settle());
        // Kp keeps the 1000 it had, while Ki takes the value read back.
        QCOMPARE(rig.values.currentKp, 1000.0f);
        QCOMPARE(rig.values.currentKi, float(rig.model().ram(1)));
        // The closing prompt comes first, then the com error from the failed Kp read.
        QCOMPARE(rig.messages.texts(),
                 (QStringList {QStringLiteral("Current loop testing interface will be closed!"), comErrorText}));
        // Test mode is still ended even though a read failed.
        QCOMPARE(rig.requests().last(), Rig::write(2, 0));
    }
};

QTEST_MAIN(CurrentLoopWindowTest)
#include "test_current_loop_window.moc"
