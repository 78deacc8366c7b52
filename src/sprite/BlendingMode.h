#pragma once

namespace sprite {

// How a sprite's image is laid over the frame; the compositing pass has one program for each.
enum BlendingMode {
    BLEND_NORMAL = 0,
    BLEND_SCREEN = 1,
    BLEND_MULTIPLY = 2,
    BLEND_OVERLAY = 3,
};

} // namespace sprite
