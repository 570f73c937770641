#pragma once

#include "cli/CommandLine.h"

#include <QString>

// The texts of tunevo-cli --help and COMMAND --help.
namespace CliHelp {
QString program();
QString command(CliCommand command);
} // namespace CliHelp
