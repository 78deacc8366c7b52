/*
 * Steps a ring of textures with prefix increment and checks that it wraps, then has it delete live
 * textures and checks that an emptied ring still answers. The first test uses made-up ids, as it
 * needs no real textures.
 */
#include "gl/CycleTextures.h"
#include "GLTestSupport.h"
#include "gl/GLUtils.h"

namespace karvex::test {
namespace {

class CycleTexturesTest : public GLTest {};

TEST_F(CycleTexturesTest, TwoTextureRingWrapsAfterTwoIncrements) {
    CycleTextures ring({Texture{4, 2, 11}, Texture{4, 2, 12}});
    EXPECT_EQ(ring.current().id, 11u);
    CycleTextures& advanced = ++ring;
    EXPECT_EQ(&advanced, &ring);
    EXPECT_EQ(ring.current().id, 12u);
    ++ring;
    EXPECT_EQ(ring.current().id, 11u);
    EXPECT_EQ(ring.current().width, 4u);
    EXPECT_EQ(ring.current().height, 2u);
}

TEST_F(CycleTexturesTest, DeleteTexturesDeletesTheLiveNames) {
    Texture first, second;
    ASSERT_TRUE(GLUtils::createTexture(first, 2, 2, 4, nullptr, 4));
    ASSERT_TRUE(GLUtils::createTexture(second, 2, 2, 4, nullptr, 4));
    // The default record in the middle names no texture, and deletion has to get past it to reach
    // the second live name.
    CycleTextures ring({first, Texture{}, second});
    ++ring;
    ring.deleteTextures();
    EXPECT_FALSE(glIsTexture(first.id));
    EXPECT_FALSE(glIsTexture(second.id));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // An emptied ring answers with no texture instead of reading past its end.
    EXPECT_EQ(ring.current().id, 0u);
    ++ring;
    EXPECT_EQ(ring.current().id, 0u);
}

} // namespace
} // namespace karvex::test
