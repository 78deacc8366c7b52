/*
 * Defines the defaulted constructor and virtual destructor; a new item's identifier is 0.
 */
#include "sprite/ImageItem.h"

namespace sprite {

ImageItem::ImageItem() = default;

ImageItem::~ImageItem() = default;

} // namespace sprite
