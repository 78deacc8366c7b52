#pragma once

#include "engine/KvRenderState.h"
#include "yuv/YuvIORenderer.h"

// The glitch effect of the effect road: blocks of the frame copied from slightly displaced
// positions, chosen from compiled-in tables or reproduced from a glitch seed. The pass is not
// built into this library yet: applyGlitch leaves the frame as it is and the seed is kept as
// given.
class GlitchRenderer : public YuvIORenderer {
public:
    GlitchRenderer() = default;

    // The glitch pass of the chain.
    void applyGlitch(KvRenderState const* state);
    // Makes the tables match the selected filter.
    void reloadGlitchData(KvRenderState const* state);

    void setGlitchSeed(int seed);
    int getGlitchSeed() const;

protected:
    int glitchSeed = 0; // caller-given seed; 0 means random mode
};
