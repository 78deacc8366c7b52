#pragma once

namespace karvex {

// Slots of a renderer's programs in CombineShaderRenderer. Slot 16 is never used.
enum ShaderNames {
    YUV_TO_RGB = 0,
    RGB_TO_YUV = 1,
    GLITCH = 2,
    BLOOM_THRESHOLD = 3,
    BLOOM_COMBINE = 4,
    BLUR = 5,
    LUT = 6,
    FRINGING = 7,
    VIGNETTE = 8,
    GRAIN = 9,
    OVERLAY = 10,
    SPRITE_NORMAL = 11,
    SPRITE_SCREEN = 12,
    SPRITE_MULTIPLY = 13,
    SPRITE_OVERLAY = 14,
    COPY = 15,
    RGB_TO_Y4 = 17,
    RGB_TO_U4 = 18,
    RGB_TO_V4 = 19,
    YUV4_TO_RGB = 20,
    MAX_SHADERS = 21, // the number of slots, not a slot
};

} // namespace karvex
