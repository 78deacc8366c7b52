#pragma once

#include "LogRecorder.h"
#include "TestContext.h"
#include "gl/Texture.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace karvex::test {

// One headless context per suite; every test starts with no pending GL error and an empty
// log record.
class GLTest : public testing::Test {
protected:
    static void SetUpTestSuite() { context = std::make_unique<TestContext>(); }
    static void TearDownTestSuite() { context.reset(); }

    void SetUp() override {
        ASSERT_TRUE(context->valid());
        context->makeCurrent();
        while (glGetError() != GL_NO_ERROR) {
        }
        LogRecorder::clear();
    }

    inline static std::unique_ptr<TestContext> context;
};

// GL hands out program and shader names from one small counter on this driver, so a scan
// of the low names finds every object that is still alive.
const GLuint kNameScanLimit = 4096;

inline std::vector<GLuint> liveProgramsAndShaders() {
    std::vector<GLuint> names;
    for (GLuint name = 1; name < kNameScanLimit; ++name) {
        if (glIsProgram(name) || glIsShader(name)) {
            names.push_back(name);
        }
    }
    return names;
}

inline std::vector<GLuint> liveTextures() {
    std::vector<GLuint> names;
    for (GLuint name = 1; name < kNameScanLimit; ++name) {
        if (glIsTexture(name)) {
            names.push_back(name);
        }
    }
    return names;
}

// The texture's texels as RGBA bytes, bottom row (texture row 0) first, read through a
// framebuffer of the test's own.
inline std::vector<unsigned char> readTexture(Texture const& tex) {
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex.id, 0);
    std::vector<unsigned char> pixels(size_t(tex.width) * tex.height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, GLsizei(tex.width), GLsizei(tex.height), GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    glDeleteFramebuffers(1, &fbo);
    return pixels;
}

// A smooth two-axis gradient with a different ramp per channel, so that flips, transposes
// and channel swaps all show.
inline std::vector<unsigned char> gradient(unsigned width, unsigned height, unsigned channels) {
    std::vector<unsigned char> pixels(size_t(width) * height * channels);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            unsigned char* p = &pixels[(size_t(y) * width + x) * channels];
            const unsigned values[] = {x * 255 / (width - 1), y * 255 / (height - 1),
                                       (x + 2 * y) * 255 / (width + 2 * height - 3), 200};
            for (unsigned c = 0; c < channels; ++c) {
                p[c] = static_cast<unsigned char>(values[c]);
            }
        }
    }
    return pixels;
}

} // namespace karvex::test
