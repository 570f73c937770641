#include "shell/DocumentedFonts.h"

#include <QApplication>
#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QtTest>

#include <algorithm>

namespace {
// Lays the text out as a label would and reports the characters that no
// font of the layout has: they come out as the font's empty box (glyph 0).
QString undrawn(const QFont &font, const QString &text)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QString missing;
    QList<QRawFont> fonts;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        fonts << run.rawFont();
        if (run.glyphIndexes().contains(0))
            missing += QStringLiteral("[box in %1]").arg(run.rawFont().familyName());
    }
    // Counted by character, not by glyph: a font may join letters ("ti").
    for (const char32_t c : text.toUcs4()) {
        if (!std::any_of(fonts.begin(), fonts.end(), [c](const QRawFont &f) { return f.supportsCharacter(c); }))
            missing += QStringLiteral("[no font for U+%1]").arg(quint32(c), 4, 16, QLatin1Char('0'));
    }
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
        for (const QFont &font : {QApplication::font(), DocumentedFonts::sansSerif(9.75),
                                  DocumentedFonts::sansSerif(8.25, true), DocumentedFonts::songTi(9.75)}) {
            const QString missing = undrawn(font, text);
            QVERIFY2(missing.isEmpty(), qPrintable(font.family() + QStringLiteral(": ") + missing
                                                   + QStringLiteral(" (install fonts-wqy-microhei)")));
        }
    }
};

QTEST_MAIN(FontsTest)
#include "test_fonts.moc"
