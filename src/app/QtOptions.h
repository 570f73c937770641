#pragma once

#include <QString>
#include <QStringList>

// The options every Qt program accepts (-platform, -style, -stylesheet,
// -reverse, ...) pass through to Qt untouched; the program's own parser sees
// only what is left.
struct SplitArguments {
    QStringList own;      // the program name first, then the program's own options
    QStringList qt;       // Qt's options with their values, in their order
    QString platform;     // the value of -platform, if given
};

SplitArguments splitQtOptions(const QStringList &arguments);

// Whether the platform plugin (from -platform or QT_QPA_PLATFORM; empty = the
// system's default) draws on a display server that must be running.
bool platformNeedsDisplay(const QString &platform);
