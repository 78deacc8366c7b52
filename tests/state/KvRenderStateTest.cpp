/*
 * Checks the starting values of a default-constructed KvRenderState and the way fieldAddress turns
 * field numbers into pointers to that object's own members.
 */
#include "state/KvRenderState.h"

#include <gtest/gtest.h>

namespace {

TEST(KvRenderStateTest, DefaultsAndFieldPositions) {
    const KvRenderState state;
    EXPECT_FLOAT_EQ(state.crop[2], 1.0f);
    EXPECT_FLOAT_EQ(state.grainTextureSize[0], 1024.0f);
    EXPECT_FLOAT_EQ(state.overlayWidth, 1000.0f);
    EXPECT_FLOAT_EQ(state.rotationMatrix[0], 1.0f);
    EXPECT_FLOAT_EQ(state.rotationMatrix[1], 0.0f);
    EXPECT_FALSE(state.glitchEnabled || state.zorbelEnabled);
    // Pointers are compared, not values, so a number mapped to a neighbour with an equal default
    // still fails.
    EXPECT_EQ(fieldAddress(state, kFieldCrop), state.crop);
    EXPECT_EQ(fieldAddress(state, kFieldGrainTexture), &state.grainTexture);
    EXPECT_EQ(fieldAddress(state, kFieldNeedCrop), &state.needCrop);
    EXPECT_EQ(fieldAddress(state, kFieldZorbelTimelineReset), &state.zorbelTimelineReset);
    EXPECT_EQ(fieldAddress(state, 0), nullptr);
    EXPECT_EQ(fieldAddress(state, 43), nullptr);
}

} // namespace
