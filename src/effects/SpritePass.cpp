// The sprite pass of the effect chain: draws the sprites of this instant over the frame, each
// as a quad limited by the viewport to its own rectangle, blended with one of four programs.
#include "effects/OrvaneRenderer.h"

#include "gl/GLUtils.h"
#include "gl/ShaderChunks.h"
#include "gl/ShaderSource.h"
#include "sprite/Sprite.h"

#include <GLES3/gl3.h>

#include <cmath>
#include <vector>

// Every blend program reads the frame under the sprite's rectangle (`bkgndCrop` in frame
// texture coordinates) and the sprite image through `spriteMatrix`, and mixes the blend
// colour over the frame by the image's alpha times `opacity`. The result is opaque. Each
// program adds its own `blendColour`.
// Like every program of the engine, it declares its samplers highp: a lookup returns at its
// sampler's precision, which a fragment program takes as lowp unless told otherwise.
constexpr char s_spriteCommon[] = R"SHADER(precision highp float;
precision highp sampler2D;
uniform sampler2D texture;
uniform sampler2D sprite;
uniform mat3 spriteMatrix;
uniform vec4 bkgndCrop;
uniform float opacity;
varying vec4 coord;
vec3 blendColour(vec3 foreground, vec3 background);
void main() {
    vec4 background = texture2D(texture, bkgndCrop.xy + bkgndCrop.zw * coord.xy);
    vec4 foreground = texture2D(sprite, (spriteMatrix * vec3(coord.xy, 1.0)).xy);
    vec3 blend = blendColour(foreground.rgb, background.rgb);
    gl_FragColor = vec4(mix(background.rgb, blend, foreground.a * opacity), 1.0);
}
)SHADER";

constexpr char s_blendNormal[] = R"SHADER(
vec3 blendColour(vec3 foreground, vec3 background) {
    return foreground;
}
)SHADER";

constexpr char s_blendScreen[] = R"SHADER(
vec3 blendColour(vec3 foreground, vec3 background) {
    return screen(background, foreground);
}
)SHADER";

constexpr char s_blendMultiply[] = R"SHADER(
vec3 blendColour(vec3 foreground, vec3 background) {
    return foreground * background;
}
)SHADER";

constexpr char s_blendOverlay[] = R"SHADER(
vec3 blendColour(vec3 foreground, vec3 background) {
    vec3 dark = 2.0 * foreground * background;
    vec3 light = 1.0 - 2.0 * (1.0 - foreground) * (1.0 - background);
    return mix(dark, light, step(0.5, background));
}
)SHADER";

constexpr auto s_sprite_normal = karvex::join(s_spriteCommon, s_blendNormal);
constexpr auto s_sprite_screen = karvex::join(s_spriteCommon, karvex::s_screen, s_blendScreen);
constexpr auto s_sprite_multiply = karvex::join(s_spriteCommon, s_blendMultiply);
constexpr auto s_sprite_overlay = karvex::join(s_spriteCommon, s_blendOverlay);

namespace {

// Quad coordinate (u, v) to sprite image coordinate, column-major.
const float skSpriteMatrix90[9] = {0, 1, 0, -1, 0, 0, 1, 0, 1};   // (1 - v, u)
const float skSpriteMatrix180[9] = {-1, 0, 0, 0, -1, 0, 1, 1, 1}; // (1 - u, 1 - v)
const float skSpriteMatrix270[9] = {0, -1, 0, 1, 0, 0, 0, 1, 1};  // (v, 1 - u)

// Only whole quarter turns are drawn turned; the angle is truncated to whole degrees first.
const float* spriteMatrix(float rotation) {
    // Angles beyond the range of an int are no quarter turn.
    if (!(std::fabs(rotation) < 2147483648.0f)) {
        return GLUtils::skIdentityMat3x3;
    }
    switch (static_cast<int>(rotation) % 360) {
    case 90:
    case -270:
        return skSpriteMatrix90;
    case 180:
    case -180:
        return skSpriteMatrix180;
    case 270:
    case -90:
        return skSpriteMatrix270;
    default:
        return GLUtils::skIdentityMat3x3;
    }
}

// A fraction of the frame in whole pixels, truncated toward zero; false when it is no number
// or beyond the range of a viewport.
bool toPixels(float fraction, float size, GLint& pixels) {
    const float product = fraction * size;
    if (!(std::fabs(product) < 2147483648.0f)) {
        return false;
    }
    pixels = static_cast<GLint>(product);
    return true;
}

karvex::ShaderNames blendProgram(sprite::BlendingMode mode) {
    switch (mode) {
    case sprite::BLEND_SCREEN:
        return karvex::SPRITE_SCREEN;
    case sprite::BLEND_MULTIPLY:
        return karvex::SPRITE_MULTIPLY;
    case sprite::BLEND_OVERLAY:
        return karvex::SPRITE_OVERLAY;
    default:
        return karvex::SPRITE_NORMAL;
    }
}

} // namespace

OrvaneRenderer::ProgramSources OrvaneRenderer::_spriteProgramSources(karvex::ShaderNames slot) {
    switch (slot) {
    case karvex::SPRITE_NORMAL:
        return {nullptr, s_sprite_normal.data()};
    case karvex::SPRITE_SCREEN:
        return {nullptr, s_sprite_screen.data()};
    case karvex::SPRITE_MULTIPLY:
        return {nullptr, s_sprite_multiply.data()};
    case karvex::SPRITE_OVERLAY:
        return {nullptr, s_sprite_overlay.data()};
    default:
        return {nullptr, nullptr};
    }
}

void OrvaneRenderer::renderSprites(KvRenderState* state) {
    if (!state || !state->zorbelEnabled) {
        return;
    }
    sprite::SpritesManager* manager = getSpritesManager();
    if (state->zorbelTimelineReset) {
        manager->resetTimeline();
        state->zorbelTimelineReset = false;
    }

    const std::shared_ptr<CycleTextures> ring = getCycleTextures();
    const Texture frame = ring->current();
    const float w = static_cast<float>(frame.width);
    const float h = static_cast<float>(frame.height);
    // After a quarter turn of the frame's content the viewer's frame is h wide and w tall;
    // the rectangles refer to the viewer's frame and apply to the texture unchanged.
    std::vector<sprite::Sprite> sprites;
    const int rotation = state->globalScreenRotation;
    if (rotation == DEVICE_ORIENTATION_1 || rotation == DEVICE_ORIENTATION_3) {
        manager->loadSprites(h, w, sprites);
    } else {
        manager->loadSprites(w, h, sprites);
    }
    if (sprites.empty()) {
        return;
    }

    // The background is always read from the untouched current() texture, bound once for all
    // sprites; the program changes only where the blend mode does.
    sprite::BlendingMode mode = sprite::BLEND_SCREEN;
    std::shared_ptr<Shader> program = getShader(karvex::SPRITE_SCREEN);
    if (program) {
        program->useShader();
    }
    GLUtils::bind(frame, 0, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    for (const sprite::Sprite& s : sprites) {
        // A rectangle that is no number or has no area (from a document that asks for it)
        // has nothing to draw, and its viewport would leave the previous one in place.
        GLint viewport[4] = {0, 0, 0, 0};
        if (!toPixels(s.x, w, viewport[0]) || !toPixels(s.y, h, viewport[1]) ||
            !toPixels(s.width, w, viewport[2]) || !toPixels(s.height, h, viewport[3]) ||
            viewport[2] <= 0 || viewport[3] <= 0) {
            continue;
        }
        const float* matrix = spriteMatrix(s.rotation);
        if (s.blendingMode != mode) {
            mode = s.blendingMode;
            program = getShader(blendProgram(mode));
            if (program) {
                program->useShader();
            }
        }
        // A blend program that failed to build skips its sprites; the frame goes on.
        if (!program) {
            continue;
        }
        GLUtils::bind(s.texture, 1, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
        program->setInt("texture", 0);
        program->setInt("sprite", 1);
        program->setFloat("opacity", s.opacity);
        // The frame under the quad is read from the whole pixels the viewport covers, so that
        // where the image is transparent the frame stays where it was.
        program->setVec4("bkgndCrop", static_cast<float>(viewport[0]) / w,
                         static_cast<float>(viewport[1]) / h, static_cast<float>(viewport[2]) / w,
                         static_cast<float>(viewport[3]) / h);
        program->setMatrix3x3("spriteMatrix", matrix);
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        program->render(Shader::skUniformMVP, GLUtils::skIdentityMat4x4);
    }
    (this->*optimizeFunc)();
    _endPass(*ring);
}
