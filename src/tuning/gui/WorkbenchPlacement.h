#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

// Where a workbench window goes: beside the window it talks about, inside
// the main window's client area, clear of that window and of the workbench
// windows already placed. Tried in turn: to its right (from its top down, past
// the windows already there), to its left, under it; when none has room, the
// place to its right, moved into the area, a title bar lower for each window
// already placed.
namespace WorkbenchPlacement {
constexpr int gap = 4;
constexpr int cascade = 28;

QPoint beside(const QRect &anchor, const QSize &size, const QRect &area, const QList<QRect> &taken);
} // namespace WorkbenchPlacement
