#include "DriveOnLine.h"
#include "params/ParameterSet.h"
#include "params/gui/ParameterWindow.h"
#include "shell/AppState.h"
#include "shell/FileDialogs.h"

#include <QAbstractItemModel>
#include <QCoroTask>
#include <QTableView>
#include <QTest>

#include <functional>
#include <map>

namespace {
class NoFileDialogs final : public FileDialogs {
public:
    QCoro::Task<QString> openFile(QWidget *, QString, QString) override { co_return QString(); }
    QCoro::Task<QString> saveFile(QWidget *, QString, QString, QString) override { co_return QString(); }
};
} // namespace

// The parameter window with the real serial port against the simulated drive
// on a pseudo-terminal, in real time.
class ParametersOnLineTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_line = std::make_unique<DriveOnLine>();
        const QString failure = m_line->start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        m_window = std::make_unique<ParameterWindow>(m_line->link, m_appState, m_line->messages, m_dialogs);
        m_line->messages.shown.clear();
        m_line->clearRecords();
    }
    void cleanup()
    {
        m_window.reset();
        m_line.reset();
    }

    void readAndWriteBack()
    {
        DriveModel &model = m_line->drive.model();
        model.setRam(31, 128);
        model.setRam(79, 40000);
        QVERIFY(run([this] { return m_window->readRam(); }, 21));
        QCOMPARE(cell(2), QStringLiteral("0.12"));
        QCOMPARE(cell(11), QStringLiteral("40000"));
        QCOMPARE(cell(0), QStringLiteral("1000"));
        QCOMPARE(m_line->messages.textsBesideReceiveFaults(), QStringList {QStringLiteral("Read finish successfully!")});

        // Words off the two-decimal grid: shown with two decimals, written
        // back as they were read.
        model.setRam(31, 1030);
        model.setRam(74, 1500);
        QVERIFY(run([this] { return m_window->readRam(); }, 21));
        QCOMPARE(cell(2), QStringLiteral("1.01"));
        QCOMPARE(cell(19), QStringLiteral("1.46"));
        std::map<int, quint16> before;
        for (const ParameterInfo &parameter : parameterSet())
            before[parameter.reg] = model.ram(parameter.reg);
        m_line->clearRecords();
        QVERIFY(run([this] { return m_window->writeRam(); }, 21));
        QCOMPARE(model.ram(31), quint16(1030));
        QCOMPARE(model.ram(74), quint16(1500));
        QCOMPARE(model.ram(79), quint16(40000));
        for (const ParameterInfo &parameter : parameterSet())
            QCOMPARE(model.ram(parameter.reg), before[parameter.reg]);
        QCOMPARE(m_line->messages.texts().last(), QStringLiteral("Write drive finish!"));
        QCOMPARE(m_line->messages.textsBesideReceiveFaults().size(), 2);
    }

    void resetDriverRestoresTheDefaults()
    {
        DriveModel &model = m_line->drive.model();
        for (const ParameterInfo &parameter : parameterSet())
            model.setRam(parameter.reg, 7);
        QCoro::waitFor(m_window->resetDriver());
        QCOMPARE(m_line->messages.textsBesideReceiveFaults(), QStringList {QStringLiteral("Reset finish successfully!")});
        const QStringList unaccounted = m_line->unaccounted(21 + 1);
        QVERIFY2(unaccounted.isEmpty(), qPrintable(unaccounted.join(QLatin1Char('\n'))));
        for (const ParameterInfo &parameter : parameterSet()) {
            const quint16 expected = *parameter.registerWord(parameter.defaultValue);
            QCOMPARE(model.ram(parameter.reg), expected);
            QCOMPARE(model.eeprom(parameter.reg), expected);
        }
    }

private:
    // Runs one of the window's commands with `documented` requests on a quiet
    // line. On a busy machine every attempt of an exchange can miss its reply
    // and the command gives up; a run whose records show only such misses is
    // run again. Then every request must be accounted for.
    bool run(const std::function<QCoro::Task<>()> &command, int documented)
    {
        for (int round = 0; round < 5; ++round) {
            QTest::qWait(50); // a late reply of the round before has arrived
            m_line->clearRecords();
            m_line->messages.shown.clear();
            QCoro::waitFor(command());
            if (m_line->record.giveUps() == 0 || !m_line->failedOnlyByTimingMisses())
                break;
            qInfo("round %d gave up after timing misses on a busy machine; again", round + 1);
        }
        const QStringList unaccounted = m_line->unaccounted(documented);
        if (!unaccounted.isEmpty())
            qWarning("%s", qPrintable(unaccounted.join(QLatin1Char('\n'))));
        return unaccounted.isEmpty();
    }

    QString cell(int row) const
    {
        const auto *grid = m_window->findChild<QTableView *>(QStringLiteral("MSFlexGrid1"));
        return grid->model()->index(row, 1).data().toString();
    }

    AppState m_appState;
    NoFileDialogs m_dialogs;
    std::unique_ptr<DriveOnLine> m_line;
    std::unique_ptr<ParameterWindow> m_window;
};

QTEST_MAIN(ParametersOnLineTest)
#include "test_parameters_on_line.moc"
