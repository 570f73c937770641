#pragma once

#include <QFont>
#include <QStringList>

// The fonts the windows were laid out for. Their families are not found on
// Linux, where the general fallback is wider and cut or covered texts; each
// is asked for first (a system that has it uses it) and then stands in for by
// installed families of close metrics, in order of preference.
namespace DocumentedFonts {

// "MS Sans Serif", the labels, boxes and buttons of the drive windows.
QFont sansSerif(qreal points, bool bold = false);
// "新宋体", the alarm signal's options.
QFont songTi(qreal points);

// The families a font of a documented family is looked for in: the
// documented one, then its stand-ins. Any other family stands alone.
QStringList familiesFor(const QString &documentedFamily);

} // namespace DocumentedFonts
