/*
 * Tests Read RAM, Write RAM, Write EEprom and Reset Driver on the parameter window, using
 * ParameterWindowRig's simulated drive and virtual clock. Buttons are clicked by object name
 * ("readdata", "writedata", "EEProm", "reset"), and toolbar entries by number. Faults queued on
 * the drive drop, damage or pass requests to exercise retry budgets and give-up paths. Shown
 * messages are compared as "text | title" strings. Timings are checked from the port's per-byte
 * write times, taking every eighth as the start of an 8-byte request.
 */
#include "ParameterWindowRig.h"

#include <QTest>

namespace {
// Registers of the parameter set, in the order the window reads and writes them.
const QList<int> parameterRegisters {0, 1, 31, 32, 64, 65, 68, 69, 72, 73, 78, 79, 80, 153, 255, 149, 150, 151, 152, 74, 148};

QString shown(const QString &text, const QString &title)
{
    return text + QStringLiteral(" | ") + title;
}

QStringList textsOf(const QList<RecordingMessages::Shown> &messages)
{
    QStringList texts;
    for (const auto &m : messages)
        texts << shown(m.text, m.title);
    return texts;
}
} // namespace

// Read RAM, Write RAM, Write EEprom and Reset Driver against the drive.
class ParameterWindowTest : public QObject {
    Q_OBJECT
private slots:
    void readRamShowsTheDrivesParameters()
    {
        ParameterWindowRig rig;
        // 40000 is beyond the signed 16-bit range; 128 at register 31 and 1030 at register 74 are
        // scaled values, and 7 at register 255 is a plain one.
        rig.model().setRam(0, 40000);
        rig.model().setRam(31, 128);
        rig.model().setRam(74, 1030);
        rig.model().setRam(255, 7);

        rig.click("readdata");
        // Checked before virtual time passes: the window and the button are disabled as soon as
        // the read starts.
        QVERIFY(!rig.window->isEnabled());
        QVERIFY(!rig.button("readdata")->isEnabled());
        QCOMPARE(rig.label(), QStringLiteral("Data from the drive returns, please wait..."));
        QVERIFY(rig.settle());

        QCOMPARE(rig.requestedRegisters(3), parameterRegisters);
        QCOMPARE(rig.grid()->rowCount(), 21);
        const QStringList headers {"Parameter", "Value", "Setting Range", "Default Parameters"};
        for (int column = 0; column < 4; ++column)
            QCOMPARE(rig.grid()->headerData(column, Qt::Horizontal).toString(), headers[column]);
        QCOMPARE(rig.cell(0, 0), QStringLiteral("Current Loop Proportional Gain"));
        QCOMPARE(rig.cell(0, 1), QStringLiteral("40000"));
        // Register 31 is shown divided by 1024: 128 gives 0.125, shown as 0.12.
        QCOMPARE(rig.cell(2, 1), QStringLiteral("0.12"));
        // 1030 / 1024 is about 1.0059, shown as 1.01.
        QCOMPARE(rig.cell(19, 1), QStringLiteral("1.01"));
        QCOMPARE(rig.cell(14, 1), QStringLiteral("7"));
        // Row 8 (register 72) shows its word unscaled.
        QCOMPARE(rig.cell(8, 1), QStringLiteral("128"));
        QCOMPARE(rig.cell(10, 2), QStringLiteral("0--100 Unit\uFF1A%"));
        // Row 14 has no setting range text.
        QCOMPARE(rig.cell(14, 2), QString());
        QCOMPARE(rig.cell(2, 3), QStringLiteral("1"));
        QCOMPARE(rig.cell(19, 3), QStringLiteral("2"));
        QCOMPARE(rig.cell(20, 0), QStringLiteral("ENA Reset"));
        // A name too long for its column shows whole under the pointer.
        QCOMPARE(rig.grid()->index(0, 0).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("Current Loop Proportional Gain"));

        QCOMPARE(rig.messages.shown.size(), 1);
        QCOMPARE(rig.messages.shown[0].text, QStringLiteral("Read finish successfully!"));
        QCOMPARE(rig.messages.shown[0].title, QStringLiteral(" Prompt"));
        QCOMPARE(rig.messages.shown[0].icon, MessageIcon::Information);
        QCOMPARE(rig.label(), QStringLiteral("Read/Write "));
        QVERIFY(rig.window->isEnabled());
        QVERIFY(rig.button("readdata")->isEnabled());
        QVERIFY(rig.window->dataLoaded());
        QCOMPARE(rig.status.text(), QString()); // the full read leaves the status panel alone

        // A second read replaces the rows rather than adding to them: still 21.
        rig.model().setRam(0, 1000);
        rig.click("readdata");
        QVERIFY(rig.settle());
        QCOMPARE(rig.grid()->rowCount(), 21);
        QCOMPARE(rig.cell(0, 1), QStringLiteral("1000"));
    }

    void writeRamWritesTheShownValues()
    {
        ParameterWindowRig rig;
        rig.model().setRam(31, 1030);
        rig.model().setRam(79, 40000);
        rig.click("readdata");
        QVERIFY(rig.settle());
        rig.messages.shown.clear();
        // Clears what the read left, so only Write RAM's messages and requests are checked.
        rig.port.requests.clear();

        rig.click("writedata");
        QVERIFY(!rig.window->isEnabled());
        QVERIFY(rig.settle());

        QList<QPair<int, int>> expected;
        for (int reg : parameterRegisters)
            expected.append({reg, int(rig.model().ram(reg))}); // 1.01 A shown, the word read written back
        QCOMPARE(rig.writeRequests(), expected);
        QCOMPARE(rig.cell(2, 1), QStringLiteral("1.01"));
        QCOMPARE(rig.model().ram(31), quint16(1030));
        QCOMPARE(rig.model().ram(79), quint16(40000));
        QCOMPARE(textsOf(rig.messages.shown),
                 QStringList({shown(QStringLiteral("Please read RAM before saving configuration to a file.\uFF01"), "Prompt"), shown(QStringLiteral("Write drive finish!"), "Prompt")}));
        QCOMPARE(rig.messages.shown[0].icon, MessageIcon::Information);
        QCOMPARE(rig.label(), QStringLiteral("Read/Write"));
        // Write RAM sets the status panel, unlike the full read.
        QCOMPARE(rig.status.text(), QStringLiteral("Communication Over"));
        QVERIFY(rig.window->isEnabled());
    }

    void resetDriverWritesTheDefaultsAndSavesThem()
    {
        ParameterWindowRig rig;
        rig.model().setRam(0, 1500);
        rig.model().setRam(31, 2048);
        rig.click("readdata");
        QVERIFY(rig.settle());
        rig.messages.shown.clear();
        rig.port.requests.clear();

        rig.click("reset");
        // Checked right after the click, before the first write ends.
        QCOMPARE(rig.label(), QStringLiteral(" Write drivers, please wait... "));
        QVERIFY(rig.settle());

        // One default word per row, in parameterRegisters order.
        const QList<int> defaults {1000, 200, 1024, 1, 0, 0, 0, 0, 128, 128, 50, 2000, 0, 1000, 0, 1, 1, 0, 1, 2048, 1};
        QList<QPair<int, int>> expected;
        for (int row = 0; row < 21; ++row)
            expected.append({parameterRegisters[row], defaults[row]});
        // After the 21 defaults, register 12 is written with 1, the same single write that Write
        // EEprom sends.
        expected.append({12, 1});
        QCOMPARE(rig.writeRequests(), expected);
        // The drive's EEPROM now holds the default of register 0.
        QCOMPARE(rig.model().eeprom(0), quint16(1000));
        QCOMPARE(textsOf(rig.messages.shown), QStringList {shown(QStringLiteral("Reset finish successfully!"), "prompt\uFF01")});
        QCOMPARE(rig.label(), QStringLiteral("Read/Write "));
        // The grid and the value store keep what was read before the reset (1500, and 2048 shown
        // as 2).
        QCOMPARE(rig.cell(0, 1), QStringLiteral("1500"));
        QCOMPARE(rig.cell(2, 1), QStringLiteral("2"));
        QCOMPARE(rig.window->paramValue()[0], 1500.0f);
    }

    // One budget of 11 failed transactions for the whole read; every read
    // starts with a fresh one.
    void readRetryBudget_data()
    {
        QTest::addColumn<int>("failuresAtFirst");
        QTest::addColumn<int>("failuresAtPeakCurrent");
        QTest::addColumn<bool>("abandoned");
        QTest::addColumn<int>("requests");
        // 5 failures at register 0 then a sixth request answered, 1 read of register 1, then 7
        // failures at register 31: the twelfth failure in all ends the read, after 6 + 1 + 7
        // requests.
        QTest::newRow("5 + 7 failures") << 5 << 7 << true << 6 + 1 + 7;
        // Exactly 11 failures: all 21 registers are read, each failure costing one repeat.
        QTest::newRow("5 + 6 failures") << 5 << 6 << false << 21 + 11;
        // Register 0 never answers: the first try plus 11 repeats, then the read gives up.
        QTest::newRow("no answer at all") << 100 << 0 << true << 12;
    }
    void readRetryBudget()
    {
        QFETCH(int, failuresAtFirst);
        QFETCH(int, failuresAtPeakCurrent);
        QFETCH(bool, abandoned);
        QFETCH(int, requests);
        ParameterWindowRig rig;
        rig.model().setRam(0, 1234);
        rig.model().setRam(32, 4);
        rig.answerThenDrop(0, failuresAtFirst);
        // The fault queue runs in order: the drops at register 0 first, then two passes and then
        // the drops at register 31. In the third row not all of the 100 drops are used.
        rig.answerThenDrop(2, failuresAtPeakCurrent); // register 0 at last, register 1

        rig.click("readdata");
        QVERIFY(rig.settle());

        QCOMPARE(rig.requestedRegisters(3).size(), requests);
        // The count stops at the budget of 11, even where a twelfth failure ends the read.
        QCOMPARE(rig.window->retryCount(), qMin(failuresAtFirst + failuresAtPeakCurrent, 11));
        QCOMPARE(rig.grid()->rowCount(), 21);
        QVERIFY(rig.window->dataLoaded());
        QCOMPARE(rig.label(), QStringLiteral("Read/Write "));
        if (abandoned) {
            QCOMPARE(textsOf(rig.messages.shown), QStringList {shown(QStringLiteral("Please check if the communication cable or the drive is ok\uFF01"), "Com Err\uFF01")});
            // An abandoned read leaves the link idle.
            QVERIFY(rig.link.state().linkIdle);
            // Rows read before the failure show their values, the rest what they held.
            QCOMPARE(rig.cell(0, 1), failuresAtFirst >= 12 ? QStringLiteral("0") : QStringLiteral("1234"));
            QCOMPARE(rig.cell(3, 1), QStringLiteral("0"));
        } else {
            QCOMPARE(textsOf(rig.messages.shown), QStringList {shown(QStringLiteral("Read finish successfully!"), " Prompt")});
            QCOMPARE(rig.cell(3, 1), QStringLiteral("4"));
        }

        // The next read may spend 11 failures again: 5 at register 1, 6 at register 32.
        rig.messages.shown.clear();
        // Clears the drops left over from the first read, as in the third row.
        rig.drive.slave().faults().clear();
        rig.answerThenDrop(1, 5);
        rig.answerThenDrop(2, 6);
        rig.click("readdata");
        QVERIFY(rig.settle());
        QCOMPARE(textsOf(rig.messages.shown), QStringList {shown(QStringLiteral("Read finish successfully!"), " Prompt")});
        // The count belongs to this read alone: 11, with no carry from the first read.
        QCOMPARE(rig.window->retryCount(), 11);
        QCOMPARE(rig.cell(3, 1), QStringLiteral("4"));
        QCOMPARE(rig.grid()->rowCount(), 21);
    }

    void damagedReplyIsReportedAndRepeated()
    {
        ParameterWindowRig rig;
        // One damaged reply is reported, and its request is sent again.
        rig.drive.slave().faults().enqueue(Fault::damage());
        rig.click("readdata");
        QVERIFY(rig.settle());
        QCOMPARE(textsOf(rig.messages.shown),
                 QStringList({shown(QStringLiteral("Fail in  reveiving monitor datas \uFF01"), QStringLiteral("Com Error")),
                              shown(QStringLiteral("Read finish successfully!"), " Prompt")}));
        // The damaged reply counts as one failure.
        QCOMPARE(rig.window->retryCount(), 1);
        QCOMPARE(rig.cell(0, 1), QStringLiteral("1000"));
    }

    // The EEPROM save gives up at its 12th failure; a failed parameter write
    // lets the others go on. Reset Driver reports success only when all went well.
    void eepromSaveAndFailedWrites_data()
    {
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<int>("answered");
        QTest::addColumn<int>("dropped");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("eepromRequests");
        const QString finished = shown(QStringLiteral("Write EEprom action is finished!"), "Prompt\uFF01");
        const QString cable = shown(QStringLiteral("Please check if the communication cable or the drive is ok\uFF01"), "Com Err\uFF01");
        // One request answered at once.
        QTest::newRow("Write EEprom, first try") << QByteArray("EEProm") << 0 << 0 << QStringList {finished} << 1;
        // The first try and 11 repeats, the last of which succeeds.
        QTest::newRow("Write EEprom, 11 failures") << QByteArray("EEProm") << 0 << 11 << QStringList {finished} << 12;
        // At the twelfth failure the cable message appears, and Write EEprom still reports that it
        // finished.
        QTest::newRow("Write EEprom, 12 failures") << QByteArray("EEProm") << 0 << 12 << QStringList {cable, finished} << 12;
        // All 21 parameter writes pass, and then the EEPROM save at register 12 fails 12 times;
        // Reset reports no success.
        QTest::newRow("Reset, EEPROM save abandoned") << QByteArray("reset") << 21 << 12 << QStringList {cable} << 12;
        // 9 writes pass and 4 are dropped at the tenth: the first try and three repeats, after
        // which that write is given up.
        QTest::newRow("Reset, a write given up") // register 73, the tenth write
            << QByteArray("reset") << 9 << 4 << QStringList {shown(QStringLiteral("Please check connection and restart\uFF01"), "Com Error\uFF01")} << 1;
        // Three drops, and the fourth attempt at the same write succeeds.
        QTest::newRow("Reset, a write repeated")
            << QByteArray("reset") << 9 << 3 << QStringList {shown(QStringLiteral("Reset finish successfully!"), "prompt\uFF01")} << 1;
    }
    void eepromSaveAndFailedWrites()
    {
        QFETCH(QByteArray, button);
        QFETCH(int, answered);
        QFETCH(int, dropped);
        QFETCH(QStringList, messages);
        QFETCH(int, eepromRequests);
        ParameterWindowRig rig;
        rig.answerThenDrop(answered, dropped);

        rig.click(button.constData());
        if (button == "EEProm")
            QCOMPARE(rig.label(), QStringLiteral("Confirm whether the parameters for the driver existing parameters\uFF01"));
        QVERIFY(rig.settle());

        QCOMPARE(textsOf(rig.messages.shown), messages);
        const QList<int> writes = rig.requestedRegisters(6);
        // The number of register-12 requests, that is, the attempts at the EEPROM save.
        QCOMPARE(writes.count(12), eepromRequests);
        QCOMPARE(rig.label(), button == "EEProm" ? QStringLiteral("Read/Write") : QStringLiteral("Read/Write "));
        // For Reset, the write just before the first register-12 request is register 148, the last
        // parameter, so the writes after a failed one went on.
        if (button == "reset") // the writes after a failed one still went out, up to the last parameter
            QCOMPARE(writes.value(writes.indexOf(12) - 1), 148);
        QVERIFY(rig.window->isEnabled());
        // Neither command counts as loading data.
        QVERIFY(!rig.window->dataLoaded());
    }

    void commandsThatNeedData()
    {
        ParameterWindowRig rig;
        // Without data loaded, Write RAM and toolbar buttons 2 and 3 each only show a message.
        rig.click("writedata");
        rig.toolbar(2);
        rig.toolbar(3);
        QVERIFY(rig.port.written.isEmpty());
        QCOMPARE(textsOf(rig.messages.shown),
                 QStringList({shown(QStringLiteral("Please read the data from the drive to open the preservation or already\uFF01"), "Prompt"), shown(QStringLiteral("Please read the drives or open has save the file\uFF01"), "Prompt"),
                              shown(QStringLiteral("Please read the drives or open has save the file\uFF01"), "Prompt")}));
        for (const auto &message : rig.messages.shown)
            QCOMPARE(message.icon, MessageIcon::Information);
        QVERIFY(rig.window->isEnabled());

        // The button works without a read.
        rig.click("EEProm");
        // Write EEprom does not need data and sends its single write of register 12.
        QVERIFY(rig.settle());
        QCOMPARE(rig.writeRequests(), (QList<QPair<int, int>> {{12, 1}}));
    }

    // With the port closed from Com Config every command ends through its
    // give-up path and the window stays usable.
    void portClosedMeanwhile()
    {
        ParameterWindowRig rig;
        // Closed before any command, so every request fails.
        rig.port.close();
        const QString cable = shown(QStringLiteral("Please check if the communication cable or the drive is ok\uFF01"), "Com Err\uFF01");

        rig.click("readdata");
        QVERIFY(rig.settle());
        QCOMPARE(textsOf(rig.messages.shown), QStringList {cable});
        // The abandoned read still leaves 21 rows.
        QCOMPARE(rig.grid()->rowCount(), 21);

        rig.messages.shown.clear();
        rig.click("EEProm");
        QVERIFY(rig.settle());
        // Write EEprom reports the cable failure, and still reports that it finished.
        QCOMPARE(textsOf(rig.messages.shown), QStringList({cable, shown(QStringLiteral("Write EEprom action is finished!"), "Prompt\uFF01")}));

        rig.messages.shown.clear();
        rig.click("writedata");
        QVERIFY(rig.settle());
        const QString given = shown(QStringLiteral("Please check connection and restart\uFF01"), "Com Error\uFF01");
        // 21 give-up messages, one per parameter write, plus two others, ending with the finish
        // message.
        QCOMPARE(rig.messages.shown.size(), 23);
        QCOMPARE(textsOf(rig.messages.shown).count(given), 21);
        QCOMPARE(textsOf(rig.messages.shown).last(), shown(QStringLiteral("Write drive finish!"), "Prompt"));
        QVERIFY(rig.window->isEnabled());
    }

    // The window's waits on the virtual clock, at 38400 bit/s: a request
    // takes 8 ms (a byte and 1 ms a time), W is 7 ms, the pass wait after
    // taking a reply 1 ms.
    void waitsOfTheCommands()
    {
        ParameterWindowRig rig;
        // Every eighth per-byte time is a request's first byte, since each request is 8 bytes.
        const auto requestStarts = [&rig] {
            QList<qint64> starts;
            for (qsizetype i = 0; i < rig.port.writeTimes.size(); i += 8)
                starts << rig.port.writeTimes[i];
            return starts;
        };
        const auto gaps = [](const QList<qint64> &starts) {
            QList<qint64> list;
            for (qsizetype i = 1; i < starts.size(); ++i)
                list << starts[i] - starts[i - 1];
            return list;
        };

        // Read RAM: W, the reply, the pass wait, W again; the next read follows at once.
        rig.click("readdata");
        QVERIFY(rig.settle());
        // 21 reads with 23 ms (8 + 7 + 1 + 7) between each start and the next.
        QCOMPARE(gaps(requestStarts()), QList<qint64>(20, 8 + 7 + 1 + 7));
        // The command ends 23 ms after the last request starts, with nothing added.
        QCOMPARE(rig.clock.nowMs() - requestStarts().last(), 8 + 7 + 1 + 7);

        // Write RAM: each write as above, then 50 ms before the next; none after the last.
        rig.port.writeTimes.clear();
        rig.click("writedata");
        QVERIFY(rig.settle());
        // 73 ms between writes, and no 50 ms pause after the last one.
        QCOMPARE(gaps(requestStarts()), QList<qint64>(20, 8 + 7 + 1 + 7 + 50));
        QCOMPARE(rig.clock.nowMs() - requestStarts().last(), 8 + 7 + 1 + 7);

        // Write EEprom: W, 1000 ms, the reply, the pass wait, 500 ms, W.
        rig.port.writeTimes.clear();
        rig.click("EEProm");
        QVERIFY(rig.settle());
        QCOMPARE(requestStarts().size(), 1);
        // 8 + 7 + 1000 + 1 + 500 + 7 = 1523 ms from the request's start to the end of the command.
        QCOMPARE(rig.clock.nowMs() - requestStarts().first(), 8 + 7 + 1000 + 1 + 500 + 7);
    }
};

QTEST_MAIN(ParameterWindowTest)
#include "test_parameter_window.moc"
