/*
 * Splits a command line into Qt's own options and the program's, by option name. Each argument
 * after the program name is reduced to a name by optionName. A standalone Qt option passes alone,
 * a Qt option with a value takes its inline value or the next argument with it, and anything else
 * stays with the program. The -platform value is kept so platformNeedsDisplay can tell from its
 * plugin name whether a display server is needed.
 */
#include "QtOptions.h"

#include <QSet>

namespace {
// Qt's own options: those that take a value, and those that stand alone.
const QSet<QString> &optionsWithValue()
{
    static const QSet<QString> names {
        QStringLiteral("platform"), QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
        QStringLiteral("plugin"), QStringLiteral("qmljsdebugger"), QStringLiteral("qwindowgeometry"),
        QStringLiteral("qwindowicon"), QStringLiteral("qwindowtitle"), QStringLiteral("session"),
        QStringLiteral("style"), QStringLiteral("stylesheet"), QStringLiteral("display"),
        QStringLiteral("geometry"), QStringLiteral("title"), QStringLiteral("name"), QStringLiteral("icon"),
    };
    return names;
}

const QSet<QString> &optionsAlone()
{
    static const QSet<QString> names {
        QStringLiteral("reverse"), QStringLiteral("nograb"), QStringLiteral("dograb"),
        QStringLiteral("widgetcount"), QStringLiteral("sync"),
    };
    return names;
}

// "-style", "--style" and "-style=fusion" all name Qt's option "style".
QString optionName(const QString &argument, QString *inlineValue)
{
    // A lone "-", "--" or a non-option yields an empty name, which matches no Qt option.
    if (!argument.startsWith(u'-') || argument == QStringLiteral("-") || argument == QStringLiteral("--"))
        return {};
    QString name = argument.mid(argument.startsWith(QStringLiteral("--")) ? 2 : 1);
    const qsizetype equals = name.indexOf(u'=');
    if (equals >= 0) {
        *inlineValue = name.mid(equals + 1);
        name.truncate(equals);
    }
    return name;
}
} // namespace

SplitArguments splitQtOptions(const QStringList &arguments)
{
    SplitArguments split;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (i == 0) {
            split.own << argument;
            continue;
        }
        QString inlineValue;
        const QString name = optionName(argument, &inlineValue);
        // Tested on the whole argument, so "-style=" counts as inline with an empty value.
        const bool hasInline = argument.contains(u'=') && !name.isEmpty();
        // A standalone option written with "=", like "-reverse=1", stays with the program.
        if (optionsAlone().contains(name) && !hasInline) {
            split.qt << argument;
        } else if (optionsWithValue().contains(name)) {
            split.qt << argument;
            QString value = inlineValue;
            // A value option that ends the line passes without a value; a trailing -platform
            // leaves platform empty.
            if (!hasInline && i + 1 < arguments.size()) {
                value = arguments[++i];
                split.qt << value;
            }
            if (name == QStringLiteral("platform"))
                split.platform = value;
        } else {
            split.own << argument;
        }
    }
    return split;
}

bool platformNeedsDisplay(const QString &platform)
{
    // "offscreen:fontengine=freetype" names the plugin before the colon.
    const QString plugin = platform.section(u':', 0, 0).trimmed();
    static const QSet<QString> withoutDisplay {
        QStringLiteral("offscreen"), QStringLiteral("minimal"), QStringLiteral("minimalegl"),
        QStringLiteral("vnc"), QStringLiteral("eglfs"), QStringLiteral("linuxfb"), QStringLiteral("vkkhrdisplay"),
    };
    // An empty name, the system default, is not in the set, so it counts as needing a display.
    return !withoutDisplay.contains(plugin);
}
