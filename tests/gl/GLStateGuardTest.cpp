/*
 * Checks a scope guard that gives the engine a fresh context's GL state on construction and puts
 * the caller's state back on destruction. The first test sets values that differ from the GL
 * defaults, reads the defaults inside the guard's block and its own values after it. The second
 * leaves GL errors pending and checks that construction swallows them and logs one line. The first
 * test ends by reading glGetError and the log, so a stray error or line from the guard itself
 * would show there.
 */
#include "gl/GLStateGuard.h"
#include "GLTestSupport.h"

namespace karvex::test {
namespace {

const int kDebug = 3; // KARVEX_LOG_DEBUG

class GLStateGuardTest : public GLTest {
protected:
    // Puts back by hand what the test changed outside the guard, so that it does not leak into a
    // later test on the same context. Names still at 0, as in the test that creates none, are
    // ignored by the glDelete calls.
    void TearDown() override {
        glDisable(GL_BLEND);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_CULL_FACE);
        glEnable(GL_DITHER);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glActiveTexture(GL_TEXTURE0);
        glBindSampler(1, 0);
        glVertexAttribDivisor(0, 0);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glDeleteSamplers(1, &sampler);
        glDeleteBuffers(1, &buffer);
    }

    GLuint sampler = 0;
    GLuint buffer = 0;
};

GLint integer(GLenum name) {
    // A failed query leaves value untouched, and -1 cannot be mistaken for the 0 that several
    // checks expect.
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

// Inside the guard the engine finds the state of a fresh context wherever the caller's
// would change its draws and transfers; outside it the caller's state is back.
TEST_F(GLStateGuardTest, SetsTheEnginesStateInsideAndTheCallersAfter) {
    glGenSamplers(1, &sampler);
    glGenBuffers(1, &buffer);
    glEnable(GL_BLEND);
    glEnable(GL_SCISSOR_TEST);
    glEnable(GL_CULL_FACE);
    glDisable(GL_DITHER);
    glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE);
    glBindSampler(1, sampler);
    glActiveTexture(GL_TEXTURE4);
    glVertexAttribDivisor(0, 2);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 99);
    {
        const GLStateGuard guard("test()");
        for (GLenum cap : {GL_BLEND, GL_SCISSOR_TEST, GL_CULL_FACE}) {
            EXPECT_FALSE(glIsEnabled(cap)) << std::hex << cap;
        }
        EXPECT_TRUE(glIsEnabled(GL_DITHER));
        GLboolean mask[4] = {};
        glGetBooleanv(GL_COLOR_WRITEMASK, mask);
        EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
        EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
        // GL_SAMPLER_BINDING is read for the active unit, so unit 1 has to be selected, after the
        // check above; the guard must still bring back unit 4.
        glActiveTexture(GL_TEXTURE1);
        EXPECT_EQ(integer(GL_SAMPLER_BINDING), 0);
        GLint divisor = -1;
        glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &divisor);
        EXPECT_EQ(divisor, 0);
        EXPECT_EQ(integer(GL_PIXEL_UNPACK_BUFFER_BINDING), 0);
        EXPECT_EQ(integer(GL_UNPACK_ALIGNMENT), 4);
        EXPECT_EQ(integer(GL_PACK_ROW_LENGTH), 0);
    }
    for (GLenum cap : {GL_BLEND, GL_SCISSOR_TEST, GL_CULL_FACE}) {
        EXPECT_TRUE(glIsEnabled(cap)) << std::hex << cap;
    }
    EXPECT_FALSE(glIsEnabled(GL_DITHER));
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(!mask[0] && mask[1] && !mask[2] && mask[3]);
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE4);
    glActiveTexture(GL_TEXTURE1);
    EXPECT_EQ(integer(GL_SAMPLER_BINDING), static_cast<GLint>(sampler));
    GLint divisor = -1;
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &divisor);
    EXPECT_EQ(divisor, 2);
    EXPECT_EQ(integer(GL_PIXEL_UNPACK_BUFFER_BINDING), static_cast<GLint>(buffer));
    EXPECT_EQ(integer(GL_UNPACK_ALIGNMENT), 1);
    EXPECT_EQ(integer(GL_PACK_ROW_LENGTH), 99);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_TRUE(LogRecorder::lines().empty());
}

// The caller's pending errors are gone before the engine's first check, with one line that
// names the operation.
TEST_F(GLStateGuardTest, ClearsPendingErrorsWithOneDebugLine) {
    glEnable(GL_TEXTURE_2D);  // GL_INVALID_ENUM: no capability of OpenGL ES
    glViewport(0, 0, -1, -1); // GL_INVALID_VALUE, where GL keeps more than one error
    {
        const GLStateGuard guard("test()");
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    const std::vector<LogLine> lines = LogRecorder::lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].priority, kDebug);
    // Searching backwards from position 0 can match just at the start, so this is a prefix test.
    // The number that follows is left open, because GL may keep one or several error flags.
    EXPECT_EQ(lines[0].text.rfind("test(): cleared ", 0), 0u) << lines[0].text;
    EXPECT_NE(lines[0].text.find("the first 0x500"), std::string::npos) << lines[0].text;

    LogRecorder::clear();
    { const GLStateGuard guard("test()"); }
    EXPECT_TRUE(LogRecorder::lines().empty());
}

} // namespace
} // namespace karvex::test
