// The sprite pass of the effect chain. It is not built into this library yet: it is switched
// off and leaves the ring and the state as they were.
#include "effects/OrvaneRenderer.h"

OrvaneRenderer::ProgramSources OrvaneRenderer::_spriteProgramSources(karvex::ShaderNames) {
    return {nullptr, nullptr};
}

void OrvaneRenderer::renderSprites(KvRenderState*) {}
