#pragma once

#include "sprite/Animation.h"
#include "sprite/ImageItem.h"

#include <map>
#include <vector>

namespace sprite {

// A sprite as the document describes it: its images by identifier, its keyframes in
// document order, and the largest box it may fill.
class SpriteItem {
public:
    SpriteItem();
    SpriteItem(const SpriteItem& other) = default;
    virtual ~SpriteItem();

    SpriteItem& operator=(const SpriteItem& other) = default;

    void setSpriteId(int spriteId) { m_spriteId = spriteId; }
    int getSpriteId() const { return m_spriteId; }
    void setRepeat(bool repeat) { m_repeat = repeat; }
    bool getRepeat() const { return m_repeat; }
    void setMaxWidth(float maxWidth) { m_maxWidth = maxWidth; }
    float getMaxWidth() const { return m_maxWidth; }
    void setMaxHeight(float maxHeight) { m_maxHeight = maxHeight; }
    float getMaxHeight() const { return m_maxHeight; }

    // Stores a copy under the item's identifier, replacing an image with the same one.
    bool addImageItem(const ImageItem& item);
    bool addAnimation(const Animation& keyframe);

    std::vector<Animation>& getAnimations() { return m_animations; }
    const std::map<int, ImageItem>& getImageList() const { return m_imageList; }

private:
    std::map<int, ImageItem> m_imageList;
    std::vector<Animation> m_animations;
    bool m_repeat = false;
    int m_spriteId = 0;
    float m_maxWidth = 1.0f;
    float m_maxHeight = 1.0f;
};

} // namespace sprite
