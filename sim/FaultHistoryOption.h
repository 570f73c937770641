#pragma once

#include <QList>
#include <QString>

#include <optional>

// Reads a fault history given on the command line: up to ten 16-bit records,
// the most recent first, separated by commas, each hex (0x0018) or decimal
// (24). Nothing, with the reason in *error, when the text is not such a list.
std::optional<QList<quint16>> parseFaultHistory(const QString &text, QString *error);
