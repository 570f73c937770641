/*
 * Prints each link message through the console, prefixed by its title when one is given; the icon
 * is ignored.
 */
#include "cli/StderrMessages.h"

#include "cli/Console.h"

StderrMessages::StderrMessages(Console &console)
    : m_console(console)
{
}

QCoro::Task<> StderrMessages::show(QString text, QString title, MessageIcon)
{
    m_console.message(title.isEmpty() ? text : title + QStringLiteral(": ") + text);
    co_return;
}
