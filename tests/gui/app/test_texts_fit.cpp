#include "ProgramWindowsRig.h"

#include "sysconfig/gui/SystemConfigWindow.h"
#include "tuning/gui/StepPlot.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <QTest>
#include <QTextDocument>

namespace {
// Where a control's text is drawn and where it may go, in the control's own
// coordinates; nothing for controls without a text.
struct TextPlace {
    QRect text;
    QRect place;
};

int widestLine(const QFontMetrics &metrics, const QString &text)
{
    int widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = qMax(widest, metrics.horizontalAdvance(line));
    return widest;
}

std::optional<TextPlace> labelText(QLabel *label)
{
    if (label->text().isEmpty() || label->wordWrap())
        return std::nullopt;
    const QFontMetrics metrics = label->fontMetrics();
    int width = widestLine(metrics, label->text());
    if (label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()))) {
        QTextDocument document;
        document.setDefaultFont(label->font());
        document.setDocumentMargin(0);
        document.setHtml(label->text());
        width = qCeil(document.idealWidth());
    }
    // As QLabel lays out its text: the margin all round, and the indent on
    // the aligned side (half an "x" when a frame is drawn and none is set).
    QRect place = label->contentsRect().adjusted(label->margin(), 0, -label->margin(), 0);
    int indent = label->indent();
    if (indent < 0 && label->frameWidth() > 0)
        indent = metrics.horizontalAdvance(QLatin1Char('x')) / 2;
    if (indent > 0) {
        if (label->alignment() & Qt::AlignLeft)
            place.setLeft(place.left() + indent);
        else if (label->alignment() & Qt::AlignRight)
            place.setRight(place.right() - indent);
    }
    const int height = int(label->text().count(QLatin1Char('\n')) + 1) * metrics.height();
    const QRect text = QStyle::alignedRect(label->layoutDirection(), label->alignment(), QSize(width, height), place);
    return TextPlace {text, place};
}

std::optional<TextPlace> buttonText(QAbstractButton *button)
{
    QString caption = button->text();
    caption.remove(QLatin1Char('&'));
    if (caption.isEmpty())
        return std::nullopt;
    QStyleOptionButton option;
    option.initFrom(button);
    int width = widestLine(button->fontMetrics(), caption);
    if (!button->icon().isNull())
        width += button->iconSize().width() + 4;
    const int height = int(caption.count(QLatin1Char('\n')) + 1) * button->fontMetrics().height();
    QStyle *style = button->style();
    if (qobject_cast<QPushButton *>(button)) {
        const QRect place = style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        const QRect text = QStyle::alignedRect(button->layoutDirection(), Qt::AlignCenter, QSize(width, height), place);
        return TextPlace {text, place};
    }
    const bool radio = qobject_cast<QRadioButton *>(button) != nullptr;
    if (!radio && !qobject_cast<QCheckBox *>(button))
        return std::nullopt;
    const QRect place = style->subElementRect(radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents,
                                              &option, button);
    const QRect text = QStyle::alignedRect(button->layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter,
                                           QSize(width, height), place);
    return TextPlace {text, place};
}

std::optional<TextPlace> textOf(QWidget *widget)
{
    if (auto *label = qobject_cast<QLabel *>(widget))
        return labelText(label);
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return buttonText(button);
    return std::nullopt;
}

QString describe(QWidget *widget)
{
    QString text = qobject_cast<QLabel *>(widget) ? qobject_cast<QLabel *>(widget)->text()
                                                   : qobject_cast<QAbstractButton *>(widget)->text();
    return QStringLiteral("%1 \"%2\" (%3)").arg(widget->objectName(), text, QFontInfo(widget->font()).family());
}

// What a sibling covers of a text: a control stacked above it, or a box,
// slider, button or list under it, which the text would garble; a label only
// with its text. A bar or frame under the text shows it whole.
QRect coverOf(QWidget *sibling, QWidget *widget)
{
    const QObjectList &stack = widget->parentWidget()->children();
    const bool above = stack.indexOf(sibling) > stack.indexOf(widget);
    const bool control = qobject_cast<QLineEdit *>(sibling) || qobject_cast<QAbstractSlider *>(sibling)
        || qobject_cast<QAbstractButton *>(sibling) || qobject_cast<QComboBox *>(sibling)
        || qobject_cast<QAbstractItemView *>(sibling);
    if (!above && !control && !qobject_cast<QLabel *>(sibling))
        return {};
    if (auto *label = qobject_cast<QLabel *>(sibling)) {
        if (label->frameWidth() == 0 && !label->autoFillBackground()) {
            const auto text = labelText(label);
            return text ? text->text.translated(label->pos()) : QRect();
        }
    }
    return sibling->geometry();
}

// Every text of the window's labels, buttons, check boxes and option buttons
// that needs more width than its place, runs out of its frame, or lies under
// another control.
QStringList textsThatDoNotFit(QWidget *window)
{
    QStringList faults;
    const auto widgets = window->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        if (!widget->isVisibleTo(window))
            continue;
        const auto text = textOf(widget);
        if (!text)
            continue;
        if (text->text.left() < text->place.left() || text->text.right() > text->place.right()) {
            faults << QStringLiteral("%1 needs %2 px, has %3").arg(describe(widget)).arg(text->text.width())
                          .arg(text->place.width());
            continue;
        }
        QWidget *parent = widget->parentWidget();
        const QRect inParent = text->text.translated(widget->pos());
        if (!parent->rect().contains(QRect(inParent.left(), parent->rect().top(), inParent.width(), 1))) {
            faults << QStringLiteral("%1 runs out of %2").arg(describe(widget), parent->objectName());
            continue;
        }
        for (QWidget *sibling : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (sibling == widget || !sibling->isVisibleTo(window) || sibling->geometry().contains(widget->geometry()))
                continue;
            const QRect cover = coverOf(sibling, widget);
            if (cover.intersects(inParent)) {
                const QRect overlap = cover.intersected(inParent);
                faults << QStringLiteral("%1 lies under %2 (%3 x %4 px)")
                              .arg(describe(widget), sibling->objectName())
                              .arg(overlap.width())
                              .arg(overlap.height());
                break;
            }
        }
    }
    return faults;
}

void hover(QWidget *widget, QPoint at)
{
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}
} // namespace

// The windows were laid out for fonts that Linux does not have; in the fonts
// that stand in for them every text of every window still fits its place.
class TextsFitTest : public QObject {
    Q_OBJECT
private slots:
    void init() { m_program.start(); }
    void cleanup() { m_program.stop(); }

    void everyWindowsTextsFit()
    {
        QStringList faults;
        const auto check = [&faults](QWidget *window) {
            QVERIFY(window);
            faults << textsThatDoNotFit(window);
        };

        check(m_program.rig.main->findChild<QWidget *>(QStringLiteral("Form2"))); // Com Config

        auto *parameters = m_program.open(2, QStringLiteral("Form5"));
        parameters->findChild<QPushButton *>(QStringLiteral("readdata"))->click();
        m_program.run(3000);
        check(parameters);
        m_program.close(parameters);

        // The current loop with a capture: the metrics line and the pointer's readout filled.
        auto *currentLoop = m_program.open<CurrentLoopWindow>(3, QStringLiteral("Form1"));
        currentLoop->findChild<QLineEdit *>(QStringLiteral("Text1(2)"))->setText(QStringLiteral("1"));
        currentLoop->findChild<QPushButton *>(QStringLiteral("Command1"))->click();
        m_program.run(3000);
        QVERIFY(!currentLoop->findChild<QLabel *>(QStringLiteral("stepMetrics"))->text().isEmpty());
        hover(currentLoop->plot(), QPoint(300, 150));
        QVERIFY(!currentLoop->findChild<QLabel *>(QStringLiteral("pointerReadout"))->text().isEmpty());
        check(currentLoop);
        m_program.close(currentLoop);

        auto *systemConfig = m_program.open(4, QStringLiteral("Form3"));
        check(systemConfig);
        m_program.close(systemConfig);

        auto *errorTrace = m_program.open(5, QStringLiteral("Form4"));
        check(errorTrace);
        m_program.close(errorTrace);

        check(m_program.open(6, QStringLiteral("Info")));
        check(m_program.open(7, QStringLiteral("Dialog")));

        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // The workbench's windows are laid out by Qt in the program's font: every
    // text, table column name included, fits in Debian's default font and in
    // the stand-in of the documented one.
    void workbenchTextsFit_data()
    {
        QTest::addColumn<QString>("family");
        QTest::newRow("Debian's default") << QStringLiteral("DejaVu Sans");
        QTest::newRow("documented font's stand-in") << QStringLiteral("Carlito");
    }
    void workbenchTextsFit()
    {
        QFETCH(QString, family);
        const QFont before = QApplication::font();
        QFont font = before;
        font.setFamily(family);
        QApplication::setFont(font);
        auto *currentLoop = m_program.open<CurrentLoopWindow>(3, QStringLiteral("Form1"));
        QVERIFY(currentLoop);
        currentLoop->findChild<QLineEdit *>(QStringLiteral("Text1(2)"))->setText(QStringLiteral("1"));
        currentLoop->findChild<QPushButton *>(QStringLiteral("Command1"))->click();
        m_program.run(3000);
        currentLoop->findChild<QPushButton *>(QStringLiteral("showHistory"))->click();
        currentLoop->findChild<QPushButton *>(QStringLiteral("tuneToTarget"))->click();
        m_program.run(100);
        QStringList faults = textsThatDoNotFit(currentLoop);
        for (const char *name : {"stepHistory", "gainSearch"}) {
            auto *window = m_program.rig.main->findChild<QWidget *>(QLatin1String(name));
            QVERIFY2(window, name);
            faults << textsThatDoNotFit(window);
            for (QTableView *table : window->findChildren<QTableView *>()) {
                QHeaderView *header = table->horizontalHeader();
                for (int section = 0; section < header->count(); ++section) {
                    const QString name = table->model()->headerData(section, Qt::Horizontal).toString();
                    // As the header draws it: the style's margin on each side of the name.
                    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
                    if (widestLine(header->fontMetrics(), name) + 2 * margin > header->sectionSize(section))
                        faults << QStringLiteral("column \"%1\" of %2 is %3 px wide (%4, needs %5)").arg(name, table->objectName())
                                      .arg(header->sectionSize(section)).arg(QFontInfo(header->font()).family()).arg(widestLine(header->fontMetrics(), name));
                }
            }
        }
        QApplication::setFont(before);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // A grid column too narrow for its names in any font: the whole name is
    // one hover away and in what assistive technology reads.
    void cutGridNamesAreWholeInTooltipAndAccessibleName()
    {
        auto *parameters = m_program.open(2, QStringLiteral("Form5"));
        parameters->findChild<QPushButton *>(QStringLiteral("readdata"))->click();
        m_program.run(3000);
        auto *grid = parameters->findChild<QTableView *>(QStringLiteral("MSFlexGrid1"));
        QAbstractItemModel *model = grid->model();
        QAccessibleInterface *table = QAccessible::queryAccessibleInterface(grid);
        QVERIFY(table && table->tableInterface());
        int cut = 0;
        for (int row = 0; row < model->rowCount(); ++row) {
            const QString name = model->index(row, 0).data().toString();
            if (grid->fontMetrics().horizontalAdvance(name) + 6 <= grid->columnWidth(0))
                continue;
            ++cut;
            QCOMPARE(model->index(row, 0).data(Qt::ToolTipRole).toString(), name);
            QAccessibleInterface *cell = table->tableInterface()->cellAt(row, 0);
            QVERIFY(cell);
            QCOMPARE(cell->text(QAccessible::Name), name);
        }
        // "Current Loop Proportional Gain" fits no font in 1800 twips.
        QVERIFY(cut > 0);
    }

private:
    ProgramWindowsRig m_program;
};

QTEST_MAIN(TextsFitTest)
#include "test_texts_fit.moc"
