/*
 * Keeps a fixed stack of plot views with `m_viewLevel` as its top, changed by `setFullView`,
 * `push` and the mouse handlers. `press` records the drag's anchor and `move` follows the pointer
 * while the left button is held. `release` either pushes the rectangle between press and release
 * as a new view or steps one level out.
 */
#include "tuning/PlotView.h"

#include <algorithm>
#include <cmath>

namespace {
// Nearest integer, a tie to the even one, kept inside 16 bits.
qint16 toViewInteger(float value)
{
    const double rounded = std::nearbyint(double(value));
    return qint16(std::clamp(rounded, -32768.0, 32767.0));
}
} // namespace

void PlotView::setFullView(float plotSpan, int sampleCount)
{
    m_viewLevel = 0;
    // The height of -2 * plotSpan makes the view run from +plotSpan down to -plotSpan; sampleCount
    // is narrowed to 16 bits.
    m_views[0] = View {0, qint16(sampleCount - 1), plotSpan, -2 * plotSpan};
}

bool PlotView::push(const View &view)
{
    if (m_viewLevel == stackSize - 1)
        return false;
    m_views[++m_viewLevel] = view;
    return true;
}

void PlotView::press(Button button, float x, float y)
{
    if (button == Button::Left) {
        m_pressX = x;
        m_pressY = y;
    } else if (button == Button::Right) {
        // Views above level 0 stay stored but are overwritten by the next zoom.
        m_viewLevel = 0;
    }
}

void PlotView::move(Button buttons, float x, float y)
{
    if (buttons == Button::Left) {
        m_dragging = true;
        m_dragX = x;
        m_dragY = y;
    } else if (buttons == Button::None) {
        m_dragging = false;
    }
}

void PlotView::release(Button button, float x, float y)
{
    if (button != Button::Left)
        return;
    const View &v = current();
    const float a = float(v.viewLeft);
    const float b = v.right();
    const float c = v.viewTop;
    const float d = v.bottom();
    // The release point is held inside the current view, so the new view never reaches beyond it.
    x = x >= b ? b : (x <= a ? a : x);
    y = y <= d ? d : (y >= c ? c : y);
    m_dragX = x;
    m_dragY = y;

    // Both sides must reach their minimum. A drag of 3 samples counts as a click and steps out a
    // level.
    if (std::abs(m_pressX - x) >= minimumZoomSamples && std::abs(m_pressY - y) >= minimumZoomAmperes) {
        // With the stack full, even a large drag changes nothing and does not step out.
        if (m_viewLevel == stackSize - 1)
            return;
        ++m_viewLevel;
        View &next = m_views[m_viewLevel];
        next.viewWidth = toViewInteger(std::abs(x - m_pressX));
        next.viewLeft = toViewInteger(std::min(m_pressX, x));
        next.viewHeight = -std::abs(y - m_pressY);
        next.viewTop = std::max(m_pressY, y);
    } else if (m_viewLevel > 0) {
        --m_viewLevel;
    }
}
