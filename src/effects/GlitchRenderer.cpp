#include "effects/GlitchRenderer.h"

void GlitchRenderer::applyGlitch(KvRenderState const*) {}

void GlitchRenderer::reloadGlitchData(KvRenderState const*) {}

void GlitchRenderer::setGlitchSeed(int seed) {
    glitchSeed = seed;
}

int GlitchRenderer::getGlitchSeed() const {
    return glitchSeed;
}
