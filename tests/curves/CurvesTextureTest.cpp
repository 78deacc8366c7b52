#include "curves/Curves.h"

#include "CurvesReference.h"
#include "GLTestSupport.h"
#include "LogRecorder.h"
#include "curves/RenderState.h"
#include "gl/GLUtils.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <memory>

namespace karvex::test {
namespace {

const int kError = 6; // KARVEX_LOG_ERROR

// Each test deletes the textures it made.
class CurvesTextureTest : public GLTest {
protected:
    void TearDown() override {
        GLUtils::deleteTexture(texture);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    // A texture of the given size whose texels all differ, so that an upload that should not
    // happen shows.
    void makeTexture(unsigned width, unsigned height, unsigned channels) {
        std::vector<unsigned char> pixels(size_t(width) * height * channels);
        for (size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = (unsigned char)(i * 13 + 5);
        }
        ASSERT_TRUE(GLUtils::createTexture(texture, width, height, channels, pixels.data(), 1));
    }

    // The texels as RGBA bytes, texture row 0 first, through a framebuffer of the test's own.
    std::vector<unsigned char> readBack() {
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.id, 0);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        std::vector<unsigned char> pixels(size_t(texture.width) * texture.height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, GLsizei(texture.width), GLsizei(texture.height), GL_RGBA,
                     GL_UNSIGNED_BYTE, pixels.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        return pixels;
    }

    // Filters and wraps set to what the uploads must replace, and the unpack alignment to 1.
    void disturbState() {
        glBindTexture(GL_TEXTURE_2D, texture.id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT);
        glBindTexture(GL_TEXTURE_2D, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }

    // The texture has the lookup filters and wraps; the caller's binding and unpack alignment
    // (from disturbState) are as it left them.
    void expectLookupState() {
        GLint binding = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding);
        EXPECT_EQ(binding, 0);
        GLint unpack = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
        EXPECT_EQ(unpack, 1);
        glBindTexture(GL_TEXTURE_2D, texture.id);
        const struct {
            GLenum name;
            GLint value;
        } parameters[] = {{GL_TEXTURE_MIN_FILTER, GL_LINEAR},
                          {GL_TEXTURE_MAG_FILTER, GL_LINEAR},
                          {GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE},
                          {GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE}};
        for (auto p : parameters) {
            GLint value = 0;
            glGetTexParameteriv(GL_TEXTURE_2D, p.name, &value);
            EXPECT_EQ(value, p.value) << std::hex << p.name;
        }
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    Texture texture;
};

struct Shape {
    unsigned width;
    unsigned height;
};

// Entry i of the curves map is texel i in row-major order: red curve 3, green curve 2, blue
// curve 1, alpha curve 0. The caller's active unit and its binding stay as they were.
TEST_F(CurvesTextureTest, CurvesTextureHoldsEachEntryByteReversed) {
    RenderState state = texturedState();
    std::vector<unsigned> map(kCurvesMapEntries, 0);
    updateCurves(&state, map.data());
    const Shape shapes[] = {{256, 1}, {16, 16}, {64, 2}, {100, 1}, {255, 1}, {1, 1}};
    for (Shape shape : shapes) {
        makeTexture(shape.width, shape.height, 4);
        disturbState();
        glActiveTexture(GL_TEXTURE2);
        updateCurvesMap(map.data(), texture);
        expectLookupState();
        glActiveTexture(GL_TEXTURE0);
        const std::vector<unsigned char> pixels = readBack();
        for (size_t i = 0; i < pixels.size() / 4; ++i) {
            for (int c = 0; c < 4; ++c) {
                ASSERT_EQ(pixels[4 * i + c], (map[i] >> (8 * (3 - c))) & 0xFF)
                    << shape.width << " x " << shape.height << " texel " << i << " byte " << c;
            }
        }
        GLUtils::deleteTexture(texture);
    }
    EXPECT_TRUE(LogRecorder::lines().empty());
}

TEST_F(CurvesTextureTest, HSLTextureHoldsTheMapAsRGB) {
    RenderState state = texturedState();
    std::vector<unsigned char> map(kHSLMapBytes, 0);
    updateHSL(&state, map.data());
    const Shape shapes[] = {{360, 1}, {20, 18}, {180, 2}, {359, 1}, {1, 1}};
    for (Shape shape : shapes) {
        makeTexture(shape.width, shape.height, 3);
        disturbState();
        updateHSLMap(map.data(), texture);
        expectLookupState();
        const std::vector<unsigned char> pixels = readBack();
        for (size_t i = 0; i < pixels.size() / 4; ++i) {
            for (int c = 0; c < 3; ++c) {
                ASSERT_EQ(pixels[4 * i + c], map[3 * i + c])
                    << shape.width << " x " << shape.height << " texel " << i << " byte " << c;
            }
            ASSERT_EQ(pixels[4 * i + 3], 255) << "texel " << i;
        }
        GLUtils::deleteTexture(texture);
    }
    EXPECT_TRUE(LogRecorder::lines().empty());
}

// Records the maps do not fill: too many texels, rows whose padding at the unpack alignment
// would read past the map, no texels, no texture. The texture behind the record keeps its
// texels and the GL state is not touched.
TEST_F(CurvesTextureTest, UploadsTheMapCannotFillAreRefused) {
    struct Case {
        const char* what;
        bool hsl;
        Texture record; // width, height; id 0 stands for the texture made below
        bool noTexture;
    };
    const Case cases[] = {
        {"curves 257 x 1", false, {257, 1, 0}, false},
        {"curves 3 x 85, rows padded to 16 bytes", false, {3, 85, 0}, false},
        {"curves 0 x 1", false, {0, 1, 0}, false},
        {"curves 256 x 0", false, {256, 0, 0}, false},
        {"curves with no texture", false, {256, 1, 0}, true},
        {"HSL 361 x 1", true, {361, 1, 0}, false},
        {"HSL 1 x 360, rows padded to 4 bytes", true, {1, 360, 0}, false},
        {"HSL 90 x 4, rows padded to 272 bytes", true, {90, 4, 0}, false},
        {"HSL 0 x 0", true, {0, 0, 0}, false},
        {"HSL with no texture", true, {360, 1, 0}, true},
    };
    for (Case c : cases) {
        LogRecorder::clear();
        makeTexture(c.hsl ? 360 : 256, 1, c.hsl ? 3 : 4);
        const std::vector<unsigned char> before = readBack();
        disturbState();
        Texture record = c.record;
        record.id = c.noTexture ? 0 : texture.id;
        std::vector<unsigned> curves(kCurvesMapEntries, 0x01020304u);
        std::vector<unsigned char> hsl(kHSLMapBytes, 9);
        if (c.hsl) {
            updateHSLMap(hsl.data(), record);
        } else {
            updateCurvesMap(curves.data(), record);
        }
        GLint unpack = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
        EXPECT_EQ(unpack, 1) << c.what;
        EXPECT_EQ(readBack(), before) << c.what;
        EXPECT_EQ(LogRecorder::countPrefix(c.hsl ? "updateHSLMap(): " : "updateCurvesMap(): "), 1u)
            << c.what;
        ASSERT_EQ(LogRecorder::lines().size(), 1u) << c.what;
        EXPECT_EQ(LogRecorder::lines()[0].priority, kError) << c.what;
        GLUtils::deleteTexture(texture);
    }

    LogRecorder::clear();
    makeTexture(360, 1, 3);
    const std::vector<unsigned char> before = readBack();
    updateHSLMap(nullptr, texture);
    updateCurvesMap(nullptr, texture);
    EXPECT_EQ(readBack(), before);
    EXPECT_EQ(LogRecorder::countPrefix("updateHSLMap(): "), 1u);
    EXPECT_EQ(LogRecorder::countPrefix("updateCurvesMap(): "), 1u);
}

} // namespace
} // namespace karvex::test
