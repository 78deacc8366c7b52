// The colour passes of the effect chain: vignette, film grain, colour lookup and overlay.
// They are not built into this library yet: each pass is switched off and leaves the ring as
// it was.
#include "effects/OrvaneRenderer.h"

OrvaneRenderer::ProgramSources OrvaneRenderer::_colourProgramSources(karvex::ShaderNames) {
    return {nullptr, nullptr};
}

void OrvaneRenderer::applyVignette(KvRenderState const*) {}

void OrvaneRenderer::applyGrain(KvRenderState const*) {}

void OrvaneRenderer::applyLut(KvRenderState const*) {}

void OrvaneRenderer::applyOverlay(KvRenderState const*) {}
