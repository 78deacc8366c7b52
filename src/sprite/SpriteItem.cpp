/*
 * Fills a sprite's image map and keyframe list; both add methods store copies and report success
 * unconditionally.
 */
#include "sprite/SpriteItem.h"

namespace sprite {

SpriteItem::SpriteItem() = default;

SpriteItem::~SpriteItem() = default;

bool SpriteItem::addImageItem(const ImageItem& item) {
    m_imageList[item.getImageId()] = item;
    return true;
}

bool SpriteItem::addAnimation(const Animation& keyframe) {
    m_animations.push_back(keyframe);
    return true;
}

} // namespace sprite
