// The lens passes of the effect chain: bloom with its ring, and chromatic aberration. They are
// not built into this library yet: each pass is switched off and leaves the rings as they
// were.
#include "effects/OrvaneRenderer.h"

OrvaneRenderer::ProgramSources OrvaneRenderer::_lensProgramSources(karvex::ShaderNames) {
    return {nullptr, nullptr};
}

void OrvaneRenderer::renderBloom(float) {}

void OrvaneRenderer::applyCA(KvRenderState const*) {}

std::shared_ptr<CycleTextures> OrvaneRenderer::getBlurCycleTextures() {
    return blurRing;
}
