#pragma once

#include "sprite/BlendingMode.h"

#include <utility>

namespace sprite {

// One keyframe of a sprite. Its values hold from its time until the next keyframe's time;
// a default keyframe is invisible.
class Animation {
public:
    Animation();
    Animation(const Animation& other) = default;
    virtual ~Animation();

    Animation& operator=(const Animation& other) = default;

    int getAnimationId() const { return m_animationId; }
    int getImageId() const { return m_imageId; }
    int getTimeInMS() const { return m_timeInMS; }
    bool isVisible() const { return m_visible; }
    // (x, y): x as a fraction of the frame width, y of the frame height.
    std::pair<float, float> getCenter() const { return {m_centerX, m_centerY}; }
    float getScale() const { return m_scale; }
    float getRotation() const { return m_rotation; }
    float getOpacity() const { return m_opacity; }
    BlendingMode getBlendingMode() const { return m_blendingMode; }

    void setAnimationId(int animationId) { m_animationId = animationId; }
    void setImageId(int imageId) { m_imageId = imageId; }
    void setTimeInMS(long timeInMS) { m_timeInMS = static_cast<int>(timeInMS); }
    void setVisible(bool visible) { m_visible = visible; }
    void setCenter(float x, float y) {
        m_centerX = x;
        m_centerY = y;
    }
    void setScale(float scale) { m_scale = scale; }
    void setRotation(float rotation) { m_rotation = rotation; }
    void setOpacity(float opacity) { m_opacity = opacity; }
    void setBlendingMode(BlendingMode blendingMode) { m_blendingMode = blendingMode; }

private:
    int m_animationId = 0;
    int m_imageId = 0;
    int m_timeInMS = 0;
    bool m_visible = false;
    float m_centerX = 0.0f;
    float m_centerY = 0.0f;
    float m_scale = 1.0f;
    float m_rotation = 0.0f;
    float m_opacity = 1.0f;
    BlendingMode m_blendingMode = BLEND_SCREEN;
};

} // namespace sprite
