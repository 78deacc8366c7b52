/*
 * Checks the helpers that create, fill, bind and delete textures and framebuffers, and the
 * constant matrices, by reading back GL state and pixels. A Texture is a plain record of size and
 * GL name that the helpers fill in or clear; the fixture holds two of them and one framebuffer,
 * through which textures are cleared or drawn into. Texels are read back as four bytes each,
 * whatever the channel count of the source. The log is watched as well, because GL errors are
 * reported there as lines.
 */
#include "gl/GLUtils.h"
#include "GLTestSupport.h"
#include "gl/Shader.h"

#include <cmath>
#include <cstring>

namespace karvex::test {
namespace {

const int kError = 6; // KARVEX_LOG_ERROR

class GLUtilsTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        fbo = GLUtils::createFBO();
    }
    void TearDown() override {
        // The framebuffer is unbound before it is deleted. A test that leaves a or b unused passes
        // a record without a name here, which deleteTexture accepts.
        GLUtils::unbindFbo();
        GLUtils::deleteFBO(fbo);
        for (Texture* texture : {&a, &b}) {
            GLUtils::deleteTexture(*texture);
        }
    }

    unsigned fbo = 0;
    Texture a;
    Texture b;
};

TEST_F(GLUtilsTest, CreatedTextureHoldsPixelsAndClearsToOpaqueBlack) {
    const unsigned width = 6, height = 5;
    ASSERT_TRUE(GLUtils::createTexture(a, width, height, 4, nullptr, 4));
    EXPECT_TRUE(glIsTexture(a.id));
    EXPECT_EQ(a.width, width);
    EXPECT_EQ(a.height, height);
    GLint binding = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding);
    EXPECT_EQ(GLuint(binding), a.id);

    const std::vector<unsigned char> frame = gradient(width, height, 4);
    ASSERT_TRUE(GLUtils::createTexture(b, width, height, 4, frame.data(), 4));
    EXPECT_NE(b.id, a.id);
    EXPECT_EQ(readTexture(b), frame);

    // A viewport of 1x1 cannot pass for the 6x5 expected below, so those values must come from
    // selectTextureToFBO.
    glViewport(0, 0, 1, 1);
    ASSERT_TRUE(GLUtils::selectTextureToFBO(fbo, b, false));
    EXPECT_EQ(readTexture(b), frame);
    ASSERT_TRUE(GLUtils::selectTextureToFBO(fbo, b, true));
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], GLint(width));
    EXPECT_EQ(viewport[3], GLint(height));
    GLint attached = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
    EXPECT_EQ(GLuint(attached), b.id);
    const std::vector<unsigned char> pixels = readTexture(b);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        ASSERT_EQ(pixels[i] | pixels[i + 1] | pixels[i + 2], 0) << "texel " << i / 4;
        ASSERT_EQ(pixels[i + 3], 255) << "texel " << i / 4;
    }

    GLUtils::unbindFbo();
    GLint framebuffer = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    EXPECT_EQ(framebuffer, 0);
    EXPECT_TRUE(LogRecorder::lines().empty());
}

// One-channel rows of odd width, laid out with the row padding that each alignment implies;
// the padding bytes hold a value that must never show up in the texture.
TEST_F(GLUtilsTest, UploadHonoursTheUnpackAlignment) {
    struct Case {
        int alignment;
        unsigned rowBytes;
        GLint unpack;
    };
    // rowBytes is the width of 5 rounded up to the alignment: 5 for 1, 6 for 2 and 8 for 4. The
    // values 0 and -3 are not valid alignments and are expected to act as 4.
    const Case cases[] = {{1, 5, 1}, {2, 6, 2}, {4, 8, 4}, {0, 8, 4}, {-3, 8, 4}};
    const unsigned width = 5, height = 3;
    const unsigned char padding = 0xEE;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "alignment " << c.alignment);
        std::vector<unsigned char> rows(c.rowBytes * height, padding);
        for (unsigned y = 0; y < height; ++y) {
            for (unsigned x = 0; x < width; ++x) {
                // Runs from 10 to 10 + 160 + 14 = 184, so it fits a byte and stays clear of the
                // padding value 238. The step of 40 between columns exceeds the 14 that rows add,
                // so no two texels are equal.
                rows[y * c.rowBytes + x] = static_cast<unsigned char>(10 + 40 * x + 7 * y);
            }
        }
        GLUtils::deleteTexture(a);
        ASSERT_TRUE(GLUtils::createTexture(a, width, height, 1, rows.data(), c.alignment));
        GLint unpack = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
        EXPECT_EQ(unpack, c.unpack);
        const std::vector<unsigned char> pixels = readTexture(a);
        for (unsigned y = 0; y < height; ++y) {
            for (unsigned x = 0; x < width; ++x) {
                const unsigned char* p = &pixels[(y * width + x) * 4];
                EXPECT_EQ(p[0], rows[y * c.rowBytes + x]) << x << "," << y;
                // A single channel lands in red alone; a luminance format would repeat it in green
                // and blue.
                EXPECT_EQ(p[1] | p[2], 0);
            }
        }
    }
}

TEST_F(GLUtilsTest, UpdateReusesTheNameWhileTheSizeStays) {
    const std::vector<unsigned char> first = gradient(4, 3, 3);
    ASSERT_TRUE(GLUtils::updateTexture(a, 4, 3, 3, first.data(), 1));
    const GLuint name = a.id;
    EXPECT_NE(name, 0u);
    const std::vector<GLuint> live = liveTextures();

    // Reversing the bytes keeps the size, which is the case where the existing name is refilled.
    std::vector<unsigned char> second(first.rbegin(), first.rend());
    ASSERT_TRUE(GLUtils::updateTexture(a, 4, 3, 3, second.data(), 1));
    EXPECT_EQ(a.id, name);
    std::vector<unsigned char> pixels = readTexture(a);
    for (unsigned i = 0; i < 12; ++i) {
        // Readback steps by 4 bytes and the source by 3, so alpha is left out of the comparison.
        EXPECT_EQ(0, std::memcmp(&pixels[i * 4], &second[i * 3], 3)) << "texel " << i;
    }

    // A row of five texels is 15 bytes here. Alignment 1 keeps the rows packed, where 4 would make
    // GL step 16 bytes and shear the image.
    const std::vector<unsigned char> third = gradient(5, 2, 3);
    ASSERT_TRUE(GLUtils::updateTexture(a, 5, 2, 3, third.data(), 1));
    EXPECT_NE(a.id, name);
    EXPECT_EQ(a.width, 5u);
    EXPECT_EQ(a.height, 2u);
    EXPECT_FALSE(glIsTexture(name));
    // The count stays level because the old texture was deleted when the new one took its place.
    EXPECT_EQ(liveTextures().size(), live.size());
    pixels = readTexture(a);
    for (unsigned i = 0; i < 10; ++i) {
        EXPECT_EQ(0, std::memcmp(&pixels[i * 4], &third[i * 3], 3)) << "texel " << i;
    }
    EXPECT_TRUE(LogRecorder::lines().empty());
}

TEST_F(GLUtilsTest, DeleteClearsOnlyTheName) {
    ASSERT_TRUE(GLUtils::createTexture(a, 3, 2, 4, nullptr, 4));
    const GLuint name = a.id;
    Texture copy = a;
    GLUtils::deleteTexture(a);
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_EQ(a.id, 0u);
    EXPECT_EQ(a.width, 3u);
    EXPECT_EQ(a.height, 2u);
    // The record does not own its name: a copy keeps the number after deletion and must not be
    // used as a texture any more.
    EXPECT_EQ(copy.id, name);

    GLUtils::deleteTexture(a);
    EXPECT_EQ(a.id, 0u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLUtilsTest, BindSetsUnitFiltersAndWraps) {
    // Unit 3 is neither a unit asked for below nor the default, so a refused bind that had already
    // switched units would be noticed.
    glActiveTexture(GL_TEXTURE3);
    EXPECT_FALSE(GLUtils::bind(0, 5, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE));
    EXPECT_FALSE(GLUtils::bind(a, 5, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE));
    GLint unit = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    EXPECT_EQ(unit, GL_TEXTURE3);

    ASSERT_TRUE(GLUtils::createTexture(a, 2, 2, 4, nullptr, 4));
    ASSERT_TRUE(GLUtils::bind(a, 2, GL_NEAREST, GL_LINEAR, GL_REPEAT, GL_MIRRORED_REPEAT));
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    EXPECT_EQ(unit, GL_TEXTURE2);
    GLint binding = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding);
    EXPECT_EQ(GLuint(binding), a.id);
    // The four expected values differ from one another, so swapped filters or wraps cannot pass.
    const GLenum parameters[] = {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER, GL_TEXTURE_WRAP_S,
                                 GL_TEXTURE_WRAP_T};
    const GLint expected[] = {GL_NEAREST, GL_LINEAR, GL_REPEAT, GL_MIRRORED_REPEAT};
    for (int i = 0; i < 4; ++i) {
        GLint value = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, parameters[i], &value);
        EXPECT_EQ(value, expected[i]) << "parameter " << i;
    }
    glActiveTexture(GL_TEXTURE0);
}

TEST_F(GLUtilsTest, TwoChannelsFailWithALoggedError) {
    const std::vector<unsigned char> frame = gradient(4, 4, 2);
    const std::vector<GLuint> live = liveTextures();
    EXPECT_FALSE(GLUtils::updateTexture(a, 4, 4, 2, frame.data(), 1));
    EXPECT_EQ(LogRecorder::count("Open GL Error:glGetError() -> 0x500 : GL_INVALID_ENUM", kError),
              1u);
    // Together with the count above, this shows that the failure adds no second line.
    EXPECT_EQ(LogRecorder::lines().size(), 1u);
    // No name is left without storage, and the record does not claim the size.
    EXPECT_EQ(a.id, 0u);
    EXPECT_EQ(a.width, 1u);
    EXPECT_EQ(liveTextures().size(), live.size());
}

// An error that an earlier call left unread is reported as that call's; the upload succeeds
// and the texture has its storage.
TEST_F(GLUtilsTest, UploadsAreJudgedByTheirOwnCalls) {
    const std::vector<unsigned char> frame = gradient(4, 4, 1);
    // inPlace just labels the passes; the path follows from the record. The first pass finds no
    // name and creates a texture, the second finds one of the same size and refills it.
    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "created");
        glEnable(GL_TEXTURE_2D); // not a capability of OpenGL ES: GL_INVALID_ENUM
        ASSERT_TRUE(GLUtils::updateTexture(a, 4, 4, 1, frame.data(), 1));
        EXPECT_NE(a.id, 0u);
        EXPECT_EQ(a.width, 4u);
        // An attachment without storage would make the framebuffer incomplete, so this shows that
        // the texture really has its storage.
        GLUtils::selectTextureToFBO(fbo, a, false);
        EXPECT_TRUE(GLUtils::framebufferComplete());
    }
    // One line from each pass, since the log is not cleared between them.
    EXPECT_EQ(LogRecorder::count("Open GL Error:glGetError() -> 0x500 : GL_INVALID_ENUM", kError),
              2u);
}

TEST_F(GLUtilsTest, FramebufferNamesComeAndGo) {
    unsigned other = GLUtils::createFBO();
    ASSERT_NE(other, 0u);
    EXPECT_NE(other, fbo);
    ASSERT_TRUE(GLUtils::createTexture(a, 2, 2, 4, nullptr, 4));
    // A generated framebuffer name becomes an object when it is first bound, so glIsFramebuffer
    // below needs this call.
    GLUtils::selectTextureToFBO(other, a, true);
    EXPECT_TRUE(glIsFramebuffer(other));
    const unsigned name = other;
    GLUtils::deleteFBO(other);
    EXPECT_EQ(other, 0u);
    EXPECT_FALSE(glIsFramebuffer(name));
    GLUtils::deleteFBO(other);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Each matrix moves the quad's corners; the pixel at clip position p then shows the texture
// coordinate of the corner point M^-1 p.
TEST_F(GLUtilsTest, QuarterTurnMatricesTurnTheQuad) {
    struct Case {
        const char* name;
        const float* matrix;
        double toClip[2][2]; // rows of the 2x2 part as it acts on (x, y)
    };
    const Case cases[] = {
        {"identity", GLUtils::skIdentityMat4x4, {{1, 0}, {0, 1}}},
        {"ccw90", GLUtils::skCCW90Mat4x4, {{0, 1}, {-1, 0}}},
        {"ccw180", GLUtils::skCCW180Mat4x4, {{-1, 0}, {0, -1}}},
        {"ccw270", GLUtils::skCCW270Mat4x4, {{0, -1}, {1, 0}}},
        {"flipY", GLUtils::skIdentityFlipYMatrix4x4, {{1, 0}, {0, -1}}},
    };
    std::shared_ptr<Shader> shader = Shader::Make(R"SHADER(precision highp float;
varying vec4 coord;
void main() {
    gl_FragColor = vec4(coord.xy, 0.0, 1.0);
}
)SHADER");
    ASSERT_NE(shader, nullptr);
    const unsigned size = 8;
    ASSERT_TRUE(GLUtils::createTexture(a, size, size, 4, nullptr, 4));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing first means that a texel the quad failed to cover would stay black.
        GLUtils::selectTextureToFBO(fbo, a, true);
        ASSERT_TRUE(shader->useShader());
        EXPECT_TRUE(shader->render(Shader::skUniformMVP, c.matrix));
        const std::vector<unsigned char> pixels = readTexture(a);
        for (unsigned y = 0; y < size; ++y) {
            for (unsigned x = 0; x < size; ++x) {
                const double px = (x + 0.5) / size * 2.0 - 1.0;
                const double py = (y + 0.5) / size * 2.0 - 1.0;
                // The 2x2 parts are orthonormal, so the inverse is the transpose.
                const double vx = c.toClip[0][0] * px + c.toClip[1][0] * py;
                const double vy = c.toClip[0][1] * px + c.toClip[1][1] * py;
                // For ccw90, the pixel at x = y = 0 has px = py = -0.875. The transpose gives vx =
                // 0.875 and vy = -0.875, hence about 239 in red and 16 in green.
                const unsigned char* p = &pixels[(y * size + x) * 4];
                ASSERT_NEAR(p[0], (vx + 1.0) / 2.0 * 255.0, 1.0) << x << "," << y;
                ASSERT_NEAR(p[1], (vy + 1.0) / 2.0 * 255.0, 1.0) << x << "," << y;
            }
        }
    }
    const float identity3[] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_EQ(0, std::memcmp(GLUtils::skIdentityMat3x3, identity3, sizeof(identity3)));
}

} // namespace
} // namespace karvex::test
