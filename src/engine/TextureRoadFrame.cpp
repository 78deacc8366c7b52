// The texture road's entry: a caller's texture filtered into a caller's framebuffer.
#include "engine/KarvexRenderInternal.h"

#include "base/Log.h"
#include "engine/ContextScope.h"

void KarvexRenderInternal::applyFilterToTexture(const TextureFrame& frame) {
    logTid("applyFilterToTexture");
    if (!render.isInitialized) {
        KLOGE("applyFilterToTexture(): init() %s; nothing is drawn",
              initFailure.empty() ? "has not been called" : "failed");
        return;
    }
    if (render.ownsContext) {
        KLOGE("applyFilterToTexture(): the engine renders on a GL context of its own, which "
              "cannot see the caller's textures; call init(false) on the caller's context; "
              "nothing is drawn");
        return;
    }
    const ContextScope scope(render, "applyFilterToTexture()");
    if (scope.refused()) {
        return;
    }
    // The effect passes render into sized RGBA8 textures, and the tables and images of every
    // look are sized formats as well.
    if (!GLStateGuard::isEs3Context()) {
        KLOGE("applyFilterToTexture(): the caller's context is OpenGL ES 2, and the texture road "
              "needs OpenGL ES 3.0; nothing is drawn");
        return;
    }
    if (!render.textureRoad) {
        render.textureRoad = std::make_unique<TextureRoad>();
        render.textureRoad->prepare(render.state);
    }
    if (!render.textureRoad->accepts(frame, largestTexture)) {
        return;
    }
    KvRenderState& state = render.state;
    state.lut_size = static_cast<float>(state.lut_texture.height);
    OrvaneRenderer* effects = render.effectRenderer.get();
    if (!needCombineShaders()) {
        // As a plain frame of the packed road, it frees the effect road's frame-size textures.
        if (effects) {
            effects->clearCache();
        }
        effects = nullptr;
    } else if (!effects) {
        KLOGE("applyFilterToTexture(): the effect renderer is not available; nothing is drawn");
        return;
    }
    if (!render.textureRoad->draw(state, effects, frame)) {
        KLOGE("applyFilterToTexture(): the look could not be drawn into the framebuffer %u",
              frame.framebuffer);
    }
}
