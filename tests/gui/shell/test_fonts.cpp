#include <QApplication>
#include <QFont>
#include <QGlyphRun>
#include <QTextLayout>
#include <QtTest>

namespace {
// Lays the text out as a label would and reports the characters that came
// out as the font's empty box (glyph 0) or not at all.
QString undrawn(const QFont &font, const QString &text)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QString missing;
    qsizetype glyphs = 0;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        const QList<quint32> indexes = run.glyphIndexes();
        glyphs += indexes.size();
        for (quint32 index : indexes) {
            if (index == 0)
                missing += QStringLiteral("[box in %1]").arg(run.rawFont().familyName());
        }
    }
    if (glyphs < text.size())
        missing += QStringLiteral("[%1 of %2 characters drawn]").arg(glyphs).arg(text.size());
    return missing;
}
} // namespace

// Every text of the tool shows as written: the full-width punctuation and
// the Chinese labels need a font that has them.
class FontsTest : public QObject {
    Q_OBJECT
private slots:
    void textsDrawInTheToolsFonts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("full-width exclamation mark") << QStringLiteral("Communication Over\uFF01");
        QTest::newRow("full-width colon") << QStringLiteral("0--100 Unit\uFF1A%");
        QTest::newRow("full-width colon and tilde") << QStringLiteral("Input should be\uFF1A0\uFF5E655");
        QTest::newRow("ellipsis") << QStringLiteral("In Communications Equipment\u2026\u2026");
        QTest::newRow("under-voltage label") << QStringLiteral("\u6B20  \u538B");
        QTest::newRow("tracking-error label") << QStringLiteral("\u8DDF\u8E2A\u8BEF\u5DEE");
    }
    void textsDrawInTheToolsFonts()
    {
        QFETCH(QString, text);
        QFont labels(QStringLiteral("MS Sans Serif"));
        labels.setPointSizeF(9.75);
        QFont alarmFrame(QStringLiteral("\u65B0\u5B8B\u4F53"));
        alarmFrame.setPointSizeF(9.75);
        for (const QFont &font : {QApplication::font(), labels, alarmFrame}) {
            const QString missing = undrawn(font, text);
            QVERIFY2(missing.isEmpty(), qPrintable(font.family() + QStringLiteral(": ") + missing
                                                   + QStringLiteral(" (install fonts-wqy-microhei)")));
        }
    }
};

QTEST_MAIN(FontsTest)
#include "test_fonts.moc"
