#include "../support/FakeBundleConsent.h"
#include "ProgramWindowsRig.h"

#include "params/ParameterSet.h"
#include "support/SupportBundleWriter.h"
#include "support/gui/SupportBundleCommands.h"
#include "support/gui/BundleSummaryWindow.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>

namespace {
// The program's windows and the support bundle's commands on the simulated
// drive in virtual time.
struct BundleProgram {
    ProgramWindowsRig program;
    FakeBundleConsent consent;
    SupportBundleCommands *bundle = nullptr;
    QTemporaryDir dir;

    BundleProgram()
    {
        program.start();
        MainWindowRig &r = program.rig;
        bundle = new SupportBundleCommands(*r.main, *r.link, r.messages, program.fileDialogs, SupportBundleSources {});
        bundle->setConsent(consent);
        r.messages.shown.clear();
    }
    ~BundleProgram() { program.stop(); }

    MainWindowRig &rig() { return program.rig; }
    QString path(const QString &name) const { return dir.filePath(name); }
    void save(const QString &name)
    {
        program.fileDialogs.answer = path(name);
        rig().command(QStringLiteral("saveSupportBundle"))->trigger();
    }
    void open(const QString &name)
    {
        program.fileDialogs.answer = path(name);
        rig().command(QStringLiteral("openSupportBundle"))->trigger();
        program.run(100);
    }
    // A bundle holding only these parameters.
    void writeBundle(const QString &name, const ParameterValues &values)
    {
        SupportBundleContent content;
        content.writtenAt = QDateTime::currentDateTime();
        content.programName = QStringLiteral("Tunevo");
        content.parameters = ParameterFileContent {parameterNames(), values};
        content.parametersSource = QStringLiteral("read from the drive when the bundle was written");
        QCOMPARE(SupportBundleWriter::write(path(name), content), QString());
    }
    ParameterWindow *form5() const { return program.rig.main->findChild<ParameterWindow *>(QStringLiteral("Form5")); }
    QStringList texts() { return rig().messages.texts(); }
};

const QString otherWindowOpen = QStringLiteral(
    "Another drive window is open, so the bundle's parameters were not put into the parameter window's grid (the "
    "bundle's summary shows them). Close that window and open the bundle again to put them there.");
} // namespace

// The support bundle as an operation of the program: Open follows the
// one-window rule and checks each value against its parameter's range; Exit
// waits for a bundle being collected, for a while.
class BundleAsProgramOperationTest : public QObject {
    Q_OBJECT
private slots:
    void openingFollowsTheOneWindowRuleAndKeepsTheMark()
    {
        BundleProgram p;
        ParameterValues values = parameterDefaults();
        values[0] = 1500;
        p.writeBundle(QStringLiteral("kp.zip"), values);
        auto *form1 = p.program.open<CurrentLoopWindow>(3, QStringLiteral("Form1"));
        QVERIFY(form1);

        // Beside Current Tuning: the summary only, with a word; the mark stays.
        p.open(QStringLiteral("kp.zip"));
        QVERIFY(p.rig().main->findChild<BundleSummaryWindow *>(QStringLiteral("bundleSummary")));
        QVERIFY(!p.form5());
        QCOMPARE(p.texts(), QStringList {otherWindowOpen});
        QVERIFY(p.rig().appState.childOpen);
        p.rig().command(QStringLiteral("systemConfig"))->trigger();
        p.program.run(100);
        QCOMPARE(p.texts().last(), QStringLiteral("Please shut down the other window first!"));

        // Alone: the parameter window opens under the rule with the bundle's set.
        p.program.close(form1);
        QVERIFY(!p.rig().appState.childOpen);
        p.rig().messages.shown.clear();
        p.open(QStringLiteral("kp.zip"));
        QPointer<ParameterWindow> form5 = p.form5();
        QVERIFY(form5);
        QVERIFY(p.texts().isEmpty());
        QCOMPARE(form5->paramValue()[0], 1500.0f);
        QVERIFY(p.rig().appState.childOpen);
        p.rig().command(QStringLiteral("currentLoop"))->trigger();
        p.program.run(100);
        QCOMPARE(p.texts().last(), QStringLiteral("Please shut down the other window first!"));
        QVERIFY(!p.rig().main->findChild<CurrentLoopWindow *>(QStringLiteral("Form1")));
        // Its close clears the mark it set.
        p.program.close(form5);
        QVERIFY(!form5);
        QVERIFY(!p.rig().appState.childOpen);
    }

    // Toolbar button 2 shows the parameter window beside Current Tuning; its
    // close leaves Current Tuning's mark, so no third window opens.
    void parameterWindowBesideAnotherLeavesItsMark()
    {
        BundleProgram p;
        auto *form1 = p.program.open<CurrentLoopWindow>(3, QStringLiteral("Form1"));
        QPointer<ParameterWindow> form5 = p.program.open<ParameterWindow>(2, QStringLiteral("Form5"));
        QVERIFY(form1 && form5);
        p.program.close(form5);
        QVERIFY(!form5);
        QVERIFY(p.rig().appState.childOpen);
        p.rig().command(QStringLiteral("systemConfig"))->trigger();
        p.program.run(100);
        QCOMPARE(p.texts(), QStringList {QStringLiteral("Please shut down the other window first!")});
        QVERIFY(!p.rig().main->findChild<QWidget *>(QStringLiteral("Form3")));
    }

    // Values outside their parameter's range never reach the grid.
    void valuesOutsideTheirRangeStayOutOfTheGrid()
    {
        BundleProgram p;
        ParameterValues values = parameterDefaults();
        values[3] = 990;   // MircoStep, 1--512
        values[11] = 1011; // Idle time, 10--3000: inside
        values[12] = 2;    // Filtering Enable, 0 OR 1
        values[19] = 20.5f; // resistance, 0.2~20 ohm
        p.writeBundle(QStringLiteral("capture.zip"), values);
        p.open(QStringLiteral("capture.zip"));
        QVERIFY(!p.form5());
        QCOMPARE(p.texts(), QStringList {QStringLiteral(
                                "The bundle's parameters were not put into the parameter window's grid: these values are "
                                "outside their parameter's range.\nMircoStep = 990 (1--512)\nFiltering Enable = 2 (0 OR 1)\n"
                                "resistance = 20.5 (0.2~20 ohm)")});
        QVERIFY(!p.rig().appState.childOpen);

        // At the edges of their ranges the values are taken.
        values = parameterDefaults();
        values[2] = 8.2002f; // PeakCurrent as the drive holds 8.2 A (8397 / 1024)
        values[3] = 512;
        values[19] = 0.2f;
        p.writeBundle(QStringLiteral("edges.zip"), values);
        p.rig().messages.shown.clear();
        p.open(QStringLiteral("edges.zip"));
        QVERIFY(p.texts().isEmpty());
        QVERIFY(p.form5());
        QCOMPARE(p.form5()->paramValue()[3], 512.0f);
    }

    // Exit at each request of the bundle's reads waits for the bundle: it is
    // written whole, then the program ends.
    void exitDuringCollectionWaitsForTheBundle()
    {
        for (int at : {0, 1, 11, 22}) {
            BundleProgram p;
            const qsizetype mark = p.rig().port->requests.size();
            p.save(QStringLiteral("exit.zip"));
            for (int ms = 0; ms < 5000 && p.rig().port->requests.size() < mark + at; ++ms)
                p.rig().clock.advance(1);
            QVERIFY(!p.rig().main->close());
            QVERIFY(p.rig().main->isVisible());
            p.program.run(3000);
            QVERIFY2(QFileInfo::exists(p.path(QStringLiteral("exit.zip"))), qPrintable(QString::number(at)));
            QCOMPARE(p.rig().port->requests.size(), mark + 23); // the probe, 21 parameters, the fault history
            QCOMPARE(p.texts(), QStringList {QStringLiteral("The support bundle was written to %1.\n\nNot in it:\n"
                                                            "- step responses: none was captured in this run")
                                                 .arg(p.path(QStringLiteral("exit.zip")))});
            QVERIFY(!p.rig().main->isVisible());
            QVERIFY(!p.rig().port->isOpen());
        }
    }

    // A bundle that cannot get to the drive for longer than the wait: Exit
    // says after 5 s that it was not written, and the bundle reads nothing.
    void exitGivesUpWaitingAfterFiveSeconds()
    {
        BundleProgram p;
        int holder = 0; // stands for an operation that keeps the drive
        p.rig().link->hold().take(&holder, QStringLiteral("a long operation"), QString());
        const qsizetype mark = p.rig().port->requests.size();
        p.save(QStringLiteral("late.zip"));
        p.program.run(10);
        QVERIFY(p.bundle->isCollecting());
        QVERIFY(!p.rig().main->close());
        int waited = 0;
        while (waited < 10000 && p.texts().isEmpty()) {
            p.rig().clock.advance(1);
            ++waited;
        }
        QVERIFY2(waited >= 5000 && waited <= 5020, qPrintable(QString::number(waited)));
        QCOMPARE(p.texts(), QStringList {QStringLiteral(
                                "The support bundle was not written: the program was closed while the bundle was still "
                                "being collected.")});
        p.program.run(100);
        QVERIFY(!p.rig().main->isVisible());
        p.rig().link->hold().give(&holder);
        p.program.run(100);
        QVERIFY(!QFileInfo::exists(p.path(QStringLiteral("late.zip"))));
        QCOMPARE(p.rig().port->requests.size(), mark);
        QVERIFY(!p.bundle->isSaving());
    }
};

QTEST_MAIN(BundleAsProgramOperationTest)
#include "test_bundle_as_program_operation.moc"
