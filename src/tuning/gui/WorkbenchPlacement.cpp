#include "tuning/gui/WorkbenchPlacement.h"

#include <algorithm>
#include <optional>

namespace {
bool isFree(const QRect &place, const QRect &area, const QRect &anchor, const QList<QRect> &taken)
{
    if (!area.contains(place) || place.intersects(anchor))
        return false;
    return std::none_of(taken.begin(), taken.end(), [&](const QRect &other) { return place.intersects(other); });
}

// The first free place in a column at x, from the anchor's top down.
std::optional<QPoint> inColumn(int x, const QRect &anchor, const QSize &size, const QRect &area, const QList<QRect> &taken)
{
    QList<int> tops {anchor.top()};
    for (const QRect &other : taken)
        tops << other.bottom() + 1 + WorkbenchPlacement::gap;
    std::sort(tops.begin(), tops.end());
    for (int top : std::as_const(tops)) {
        const QRect place(QPoint(x, std::max(top, area.top())), size);
        if (isFree(place, area, anchor, taken))
            return place.topLeft();
    }
    return std::nullopt;
}
} // namespace

QPoint WorkbenchPlacement::beside(const QRect &anchor, const QSize &size, const QRect &area, const QList<QRect> &taken)
{
    const int right = anchor.right() + 1 + gap;
    if (const auto place = inColumn(right, anchor, size, area, taken))
        return *place;
    if (const auto place = inColumn(anchor.left() - gap - size.width(), anchor, size, area, taken))
        return *place;
    const QRect below(QPoint(anchor.left(), anchor.bottom() + 1 + gap), size);
    if (isFree(below, area, anchor, taken))
        return below.topLeft();
    // No room: to the right as far as the area allows, each further window a
    // title bar lower, so none hides another whole.
    const int x = std::clamp(right, area.left(), std::max(area.left(), area.right() + 1 - size.width()));
    const int y = std::clamp(anchor.top() + cascade * int(taken.size()), area.top(),
                             std::max(area.top(), area.bottom() + 1 - size.height()));
    return {x, y};
}
