#pragma once

#include <QString>

class QLabel;

// A label that shows a changing value (a status panel, a measured figure) is
// heard by assistive technology as what it shows and what that is:
// "Communication status: Communication Over！". An accessible name set on the
// label itself would replace its text in the accessibility tree; here the
// name is made from both whenever it is asked for, so it follows every change
// of the text, and a change is announced as a change of the name.
namespace AccessibleReadout {

void name(QLabel *label, const QString &what);

// What assistive technology hears for the label.
QString heard(const QLabel *label);

} // namespace AccessibleReadout
