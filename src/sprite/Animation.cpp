/*
 * Defines the keyframe's defaulted constructor and virtual destructor outside the header.
 */
#include "sprite/Animation.h"

namespace sprite {

Animation::Animation() = default;

Animation::~Animation() = default;

} // namespace sprite
