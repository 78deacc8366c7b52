#pragma once

#include "gl/Texture.h"
#include "sprite/BlendingMode.h"

namespace sprite {

// One sprite to draw in this frame: its image, and its rectangle as fractions of the frame
// the viewer sees, with y measured in the direction of texture coordinate t.
struct Sprite {
    Texture texture;
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float opacity = 1.0f;
    float rotation = 0.0f; // degrees
    BlendingMode blendingMode = BLEND_SCREEN;
};

} // namespace sprite
