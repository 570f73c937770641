#pragma once

#include <QString>
#include <optional>

// How the system writes and reads numbers: on screen, in entry boxes and in
// parameter files. Values are single precision, so at most 7 significant
// digits are ever meaningful.
namespace Numbers {

// Shortest decimal text with at most 7 significant digits, no leading space:
// 1000, 1.5, 0.12, 1E+08.
QString shortestText(float value);

// The leading decimal number of a text, 0 if there is none: "12abc" -> 12,
// "1.2.3" -> 1.2, "" -> 0. Leading blanks are skipped.
double leadingNumber(const QString &text);

// The whole text as a number, blanks around it allowed; nothing when the text
// is not exactly one number or does not fit single precision.
std::optional<float> parseNumber(const QString &text);

// Rounds to the given number of decimals, a tie going to the even digit:
// 0.125 -> 0.12, 0.135 -> 0.14.
double roundHalfEven(double value, int decimals);

// Two decimals, always shown ("0.00"): 8.2002 -> "8.20", 64 -> "64.00". A tie
// goes away from zero, as that format always did (0.125 -> "0.13").
QString fixedTwoDecimals(double value);

// A value in a parameter file: a blank or a minus sign, the shortest text with
// no zero before the point, one blank after: " 1000 ", " .5 ", "-.5 ".
QString parameterFileText(float value);
// The same layout for a number text already made: "0.5" -> " .5 ", "-2" -> "-2 ".
QString parameterFileLayout(const QString &number);

} // namespace Numbers
