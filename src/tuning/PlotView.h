#pragma once

#include <QtGlobal>
#include <array>

// The step-response plot's views and zoom rectangle, in the plot's user
// coordinates (x in samples, y in amperes growing upwards). A left drag
// pushes the dragged rectangle as a new view, a left click steps one view
// out, a right click returns to the full view.
class PlotView {
public:
    static constexpr int stackSize = 15;
    static constexpr float minimumZoomSamples = 5.0f;
    static constexpr float minimumZoomAmperes = 0.005f;

    struct View {
        qint16 viewLeft = 0;
        qint16 viewWidth = 0;
        float viewTop = 0;
        float viewHeight = 0; // negative: the bottom edge is viewTop + viewHeight

        float right() const { return float(viewLeft) + float(viewWidth); }
        float bottom() const { return viewTop + viewHeight; }
    };

    enum class Button { None, Left, Right, Other };

    // Entry 0 as a capture sets it: samples 0 to sampleCount - 1, +-plotSpan.
    void setFullView(float plotSpan, int sampleCount);

    // Pushes a view as a zoom does (Fit): false, and nothing changes, when
    // the stack is full.
    bool push(const View &view);

    void press(Button button, float x, float y);
    // buttons: what is held during the move.
    void move(Button buttons, float x, float y);
    void release(Button button, float x, float y);

    const View &current() const { return m_views[m_viewLevel]; }
    const View &view(int level) const { return m_views[level]; }
    int viewLevel() const { return m_viewLevel; }

    float pressX() const { return m_pressX; }
    float pressY() const { return m_pressY; }
    float dragX() const { return m_dragX; }
    float dragY() const { return m_dragY; }
    bool dragging() const { return m_dragging; }

private:
    std::array<View, stackSize> m_views {};
    int m_viewLevel = 0;
    float m_pressX = 0;
    float m_pressY = 0;
    float m_dragX = 0;
    float m_dragY = 0;
    bool m_dragging = false;
};
