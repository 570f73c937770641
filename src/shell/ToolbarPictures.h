#pragma once

#include <QIcon>

// Pictures of the main window's toolbar buttons 1-8, drawn for this program.
namespace ToolbarPictures {
QIcon forButton(int button);
} // namespace ToolbarPictures
