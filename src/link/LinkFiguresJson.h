#pragma once

#include "link/LinkHealth.h"

#include <QByteArray>

// The link's figures as one JSON object, for scripts (tunevo-cli probe
// --stats --json): counts as numbers, times in microseconds (-1 when there is
// none), failed attempts by the names the text gives them, exception replies
// by their code in hex.
namespace LinkFiguresJson {
QByteArray format(const LinkFigures &figures);
} // namespace LinkFiguresJson
