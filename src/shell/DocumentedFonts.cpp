#include "shell/DocumentedFonts.h"

namespace {
const QString msSansSerif = QStringLiteral("MS Sans Serif");
const QString songTiFamily = QStringLiteral("\u65B0\u5B8B\u4F53");

QFont documented(const QString &family, qreal points, bool bold)
{
    QFont font(family);
    font.setFamilies(DocumentedFonts::familiesFor(family));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}
} // namespace

QStringList DocumentedFonts::familiesFor(const QString &documentedFamily)
{
    // Carlito (metric-compatible with Calibri) is the narrowest of the common
    // sans families and the only one in which every label of the windows
    // fits its place: in Liberation Sans "Distance(r):" reaches into its box
    // and "Phase1:" touches it, in DejaVu Sans both and "I-test:" are covered.
    if (documentedFamily == msSansSerif)
        return {msSansSerif, QStringLiteral("Carlito")};
    // A Chinese Song face; WenQuanYi Micro Hei has its glyphs, and its
    // "Low" and "High" come closest to its half-width Latin letters.
    if (documentedFamily == songTiFamily)
        return {songTiFamily, QStringLiteral("NSimSun"), QStringLiteral("WenQuanYi Micro Hei")};
    return {documentedFamily};
}

QFont DocumentedFonts::sansSerif(qreal points, bool bold)
{
    return documented(msSansSerif, points, bold);
}

QFont DocumentedFonts::songTi(qreal points)
{
    return documented(songTiFamily, points, false);
}
