#include "KarvexRender.h"
#include "engine/KarvexRenderInternal.h"

#include "GLTestSupport.h"
#include "LogRecorder.h"
#include "PackedReference.h"
#include "TempFolder.h"
#include "Tolerance.h"
#include "YuvReference.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <GLES3/gl3.h>

// After the core header, whose definitions it builds on.
#include <GLES2/gl2ext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace karvex::test;

namespace {

constexpr int kLutEdge = 17;
constexpr int kWidth = 128;
constexpr int kHeight = 96;

// A 2D RGBA8 texture of the caller's, filled with a picture (row 0 first).
class CallerTexture {
public:
    CallerTexture(const RgbPicture& picture) : width(picture.width), height(picture.height) {
        std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
        for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
            std::copy_n(&picture.pixels[i * 3], 3, &rgba[i * 4]);
            rgba[i * 4 + 3] = 255;
        }
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     rgba.data());
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    ~CallerTexture() { glDeleteTextures(1, &name); }
    CallerTexture(const CallerTexture&) = delete;
    CallerTexture& operator=(const CallerTexture&) = delete;

    GLuint name = 0;
    int width;
    int height;
};

// A framebuffer of the caller's with an RGBA8 texture of width x height, cleared to `fill`.
class CallerTarget {
public:
    CallerTarget(int width, int height, uint8_t fill = 7) : width(width), height(height) {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        glClearColor(fill / 255.0f, fill / 255.0f, fill / 255.0f, fill / 255.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    ~CallerTarget() {
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &texture);
    }
    CallerTarget(const CallerTarget&) = delete;
    CallerTarget& operator=(const CallerTarget&) = delete;

    // The RGBA bytes, row 0 first.
    std::vector<uint8_t> pixels() const {
        return readTexture(
            Texture{static_cast<uint32_t>(width), static_cast<uint32_t>(height), texture});
    }

    GLuint texture = 0;
    GLuint framebuffer = 0;
    int width;
    int height;
};

// The texts of the error lines logged since the log was last cleared.
std::vector<std::string> errorLines() {
    std::vector<std::string> texts;
    for (const LogLine& line : LogRecorder::lines()) {
        if (line.priority == KARVEX_LOG_ERROR) {
            texts.push_back(line.text);
        }
    }
    return texts;
}

// The trilinear lookup of a table file's entries (n x n x n, red fastest, then green, then
// blue), as a three-dimensional table filter interpolates them, in double precision.
void trilinear(const std::vector<uint8_t>& table, int n, const double rgb[3], double out[3]) {
    double position[3];
    int low[3];
    int high[3];
    for (int c = 0; c < 3; ++c) {
        position[c] = rgb[c] * (n - 1);
        low[c] = std::min(static_cast<int>(std::floor(position[c])), n - 1);
        high[c] = std::min(low[c] + 1, n - 1);
        position[c] -= low[c];
    }
    for (int c = 0; c < 3; ++c) {
        out[c] = 0;
    }
    for (int corner = 0; corner < 8; ++corner) {
        const int r = corner & 1 ? high[0] : low[0];
        const int g = corner & 2 ? high[1] : low[1];
        const int b = corner & 4 ? high[2] : low[2];
        const double weight = (corner & 1 ? position[0] : 1 - position[0]) *
                              (corner & 2 ? position[1] : 1 - position[1]) *
                              (corner & 4 ? position[2] : 1 - position[2]);
        const uint8_t* entry = &table[((static_cast<size_t>(b) * n + g) * n + r) * 4];
        for (int c = 0; c < 3; ++c) {
            out[c] += weight * entry[c] / 255.0;
        }
    }
}

class TextureRoadTest : public GLTest {
protected:
    static void SetUpTestSuite() {
        tables = std::make_unique<TempFolder>();
        look = makeLook(kLutEdge);
        tables->write("look.bin", look);
        GLTest::SetUpTestSuite();
    }
    static void TearDownTestSuite() {
        GLTest::TearDownTestSuite();
        tables.reset();
    }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(GLTest::SetUp());
        engine = std::make_unique<KarvexRender>();
        engine->init(false);
        engine->setStaticLUTPath(tables->path().c_str());
        photo = cropPicture(loadSample("chelsea.png"), kWidth, kHeight);
        ASSERT_EQ(photo.width, kWidth);
        LogRecorder::clear();
    }
    void TearDown() override { engine.reset(); }

    inline static std::unique_ptr<TempFolder> tables;
    inline static std::vector<uint8_t> look;
    std::unique_ptr<KarvexRender> engine;
    RgbPicture photo;
};

TEST_F(TextureRoadTest, TableOnlyLookMatchesTheTrilinearTableInRgb) {
    const CallerTexture input(photo);
    const CallerTarget output(kWidth, kHeight);
    for (const float intensity : {1.0f, 0.6f}) {
        engine->initFilterByStrID("look.bin");
        engine->setIntensity(intensity);
        ASSERT_TRUE(engine->applyFilterToTexture(input.name, GL_TEXTURE_2D, nullptr,
                                                 output.framebuffer, kWidth, kHeight))
            << engine->lastError();
        const std::vector<uint8_t> out = output.pixels();
        int largest = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t* in = photo.at(x, y);
                const double rgb[3] = {in[0] / 255.0, in[1] / 255.0, in[2] / 255.0};
                double looked[3];
                trilinear(look, kLutEdge, rgb, looked);
                for (int c = 0; c < 3; ++c) {
                    const double want = rgb[c] + (looked[c] - rgb[c]) * intensity;
                    const int got = out[(static_cast<size_t>(y) * kWidth + x) * 4 + c];
                    largest = std::max(largest, std::abs(got - toByte(want)));
                }
            }
        }
        // The table's filter weights and the target's rounding: half a code value each.
        EXPECT_LE(largest, 1) << "intensity " << intensity;
    }
}

// The vertical flip of a SurfaceTexture's transform, column-major: t becomes 1 - t.
constexpr float kFlipMatrix[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};

RgbPicture flipped(const RgbPicture& picture) {
    RgbPicture out = picture;
    const size_t row = static_cast<size_t>(picture.width) * 3;
    for (int y = 0; y < picture.height; ++y) {
        std::copy_n(&picture.pixels[y * row], row, &out.pixels[(picture.height - 1 - y) * row]);
    }
    return out;
}

int largestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int largest = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        largest = std::max(largest, std::abs(a[i] - b[i]));
    }
    return largest;
}

// The picture drawn with the flip is the flipped picture drawn without it, for a table and for
// a look whose vignette and grain lie in the output's coordinates.
TEST_F(TextureRoadTest, FlipMatrixGivesTheFlippedPicturesOutput) {
    tables->write("p4_1.cube.rgb.bin", look);
    const CallerTexture input(photo);
    const CallerTexture flippedInput(flipped(photo));
    for (const char* id : {"look.bin", "p4_1.cube.rgb.bin"}) {
        SCOPED_TRACE(id);
        engine->initFilterByStrID(id);
        const CallerTarget withMatrix(kWidth, kHeight);
        const CallerTarget withoutMatrix(kWidth, kHeight);
        ASSERT_TRUE(engine->applyFilterToTexture(input.name, GL_TEXTURE_2D, kFlipMatrix,
                                                 withMatrix.framebuffer, kWidth, kHeight));
        ASSERT_TRUE(engine->applyFilterToTexture(flippedInput.name, GL_TEXTURE_2D, nullptr,
                                                 withoutMatrix.framebuffer, kWidth, kHeight));
        const std::vector<uint8_t> a = withMatrix.pixels();
        const std::vector<uint8_t> b = withoutMatrix.pixels();
        // Both read texel centres; a GPU may land the flipped coordinate a rounding step off.
        EXPECT_LE(largestDifference(a, b), kBlendTolerance);
        // The photo is no mirror image of itself: the flip shows.
        const CallerTarget unflipped(kWidth, kHeight);
        ASSERT_TRUE(engine->applyFilterToTexture(input.name, GL_TEXTURE_2D, nullptr,
                                                 unflipped.framebuffer, kWidth, kHeight));
        EXPECT_GT(largestDifference(a, unflipped.pixels()), 50);
    }
}

// An external texture of the caller's whose image is a 2D texture's level 0, as a camera's
// SurfaceTexture gives one: an EGLImage of the 2D texture bound to GL_TEXTURE_EXTERNAL_OES.
class ExternalTexture {
public:
    explicit ExternalTexture(GLuint source) : display(eglGetCurrentDisplay()) {
        const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
        const auto create =
            reinterpret_cast<PFNEGLCREATEIMAGEKHRPROC>(eglGetProcAddress("eglCreateImageKHR"));
        const auto target = reinterpret_cast<PFNGLEGLIMAGETARGETTEXTURE2DOESPROC>(
            eglGetProcAddress("glEGLImageTargetTexture2DOES"));
        destroy =
            reinterpret_cast<PFNEGLDESTROYIMAGEKHRPROC>(eglGetProcAddress("eglDestroyImageKHR"));
        if (!extensions || !std::strstr(extensions, "EGL_KHR_gl_texture_2D_image") || !create ||
            !target || !destroy) {
            return;
        }
        const EGLint attributes[] = {EGL_GL_TEXTURE_LEVEL_KHR, 0, EGL_NONE};
        image =
            create(display, eglGetCurrentContext(), EGL_GL_TEXTURE_2D_KHR,
                   reinterpret_cast<EGLClientBuffer>(static_cast<uintptr_t>(source)), attributes);
        if (image == EGL_NO_IMAGE_KHR) {
            return;
        }
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_EXTERNAL_OES, name);
        target(GL_TEXTURE_EXTERNAL_OES, image);
        glBindTexture(GL_TEXTURE_EXTERNAL_OES, 0);
    }
    ~ExternalTexture() {
        glDeleteTextures(1, &name);
        if (image != EGL_NO_IMAGE_KHR) {
            destroy(display, image);
        }
    }
    ExternalTexture(const ExternalTexture&) = delete;
    ExternalTexture& operator=(const ExternalTexture&) = delete;

    bool valid() const { return name != 0; }

    GLuint name = 0;

private:
    EGLDisplay display;
    EGLImageKHR image = EGL_NO_IMAGE_KHR;
    PFNEGLDESTROYIMAGEKHRPROC destroy = nullptr;
};

// The external image gives what its 2D texture gives, on the one draw and through the chain;
// the caller's external binding on unit 0 and the input's own filters come back.
TEST_F(TextureRoadTest, ExternalImageOfA2DTextureGivesThe2DTexturesOutput) {
    const CallerTexture input(photo);
    glBindTexture(GL_TEXTURE_2D, input.name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    const ExternalTexture external(input.name);
    if (!external.valid()) {
        GTEST_SKIP() << "no EGLImage of a 2D texture bound as an external texture here";
    }
    const ExternalTexture callers(input.name);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_EXTERNAL_OES, callers.name);
    glBindTexture(GL_TEXTURE_EXTERNAL_OES, external.name);
    glTexParameteri(GL_TEXTURE_EXTERNAL_OES, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_EXTERNAL_OES, callers.name);
    for (unsigned flags : {0u, unsigned(KARVEX_EFFECT_BLOOM | KARVEX_EFFECT_FRINGING)}) {
        SCOPED_TRACE(flags);
        engine->initFilterByStrID("look.bin", flags);
        const CallerTarget fromExternal(kWidth, kHeight);
        const CallerTarget from2D(kWidth, kHeight);
        ASSERT_TRUE(engine->applyFilterToTexture(external.name, GL_TEXTURE_EXTERNAL_OES, nullptr,
                                                 fromExternal.framebuffer, kWidth, kHeight))
            << engine->lastError();
        ASSERT_TRUE(engine->applyFilterToTexture(input.name, GL_TEXTURE_2D, nullptr,
                                                 from2D.framebuffer, kWidth, kHeight));
        EXPECT_EQ(fromExternal.pixels(), from2D.pixels());
    }
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_EXTERNAL_OES, &bound);
    EXPECT_EQ(GLuint(bound), callers.name);
    GLint filter = 0;
    glBindTexture(GL_TEXTURE_EXTERNAL_OES, external.name);
    glGetTexParameteriv(GL_TEXTURE_EXTERNAL_OES, GL_TEXTURE_MAG_FILTER, &filter);
    EXPECT_EQ(filter, GL_NEAREST);
    glBindTexture(GL_TEXTURE_EXTERNAL_OES, 0);
    glBindTexture(GL_TEXTURE_2D, input.name);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The road writes width x height pixels from the framebuffer's origin and nothing beside them,
// with the one draw and through the chain, and leaves the caller's framebuffer bound.
TEST_F(TextureRoadTest, WritesOnlyTheGivenSizeFromTheOrigin) {
    const CallerTexture input(photo);
    constexpr uint8_t kFill = 7;
    for (unsigned flags : {0u, unsigned(KARVEX_EFFECT_BLOOM)}) {
        SCOPED_TRACE(flags);
        engine->initFilterByStrID("look.bin", flags);
        const CallerTarget output(kWidth + 10, kHeight + 6, kFill);
        const CallerTarget bound(4, 4);
        glBindFramebuffer(GL_FRAMEBUFFER, bound.framebuffer);
        ASSERT_TRUE(engine->applyFilterToTexture(input.name, GL_TEXTURE_2D, nullptr,
                                                 output.framebuffer, kWidth, kHeight));
        GLint framebuffer = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
        EXPECT_EQ(GLuint(framebuffer), bound.framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        const std::vector<uint8_t> out = output.pixels();
        int outside = 0;
        int inside = 0;
        for (int y = 0; y < output.height; ++y) {
            for (int x = 0; x < output.width; ++x) {
                const uint8_t* p = &out[(static_cast<size_t>(y) * output.width + x) * 4];
                const bool fill = p[0] == kFill && p[1] == kFill && p[2] == kFill && p[3] == kFill;
                if (x >= kWidth || y >= kHeight) {
                    outside += fill ? 0 : 1;
                } else {
                    inside += fill ? 1 : 0;
                }
            }
        }
        EXPECT_EQ(outside, 0);
        EXPECT_EQ(inside, 0);
    }
}

// What an input or output a call cannot use looks like, and the line that names it.
struct BadInput {
    const char* name;
    const char* line; // the start of the one error line
    GLuint texture;   // 0: the good input
    GLenum target;
    GLuint framebuffer; // 0: the good output
    int width, height;
};

// Each bad input draws nothing, logs one line naming the reason and returns false; the next
// good call draws.
TEST_F(TextureRoadTest, BadInputsDrawNothingAndTheNextGoodCallWorks) {
    const CallerTexture input(photo);
    GLuint noStorage = 0;
    glGenTextures(1, &noStorage);
    glBindTexture(GL_TEXTURE_2D, noStorage);
    glBindTexture(GL_TEXTURE_2D, 0);
    GLuint incomplete = 0;
    glGenFramebuffers(1, &incomplete);
    glBindFramebuffer(GL_FRAMEBUFFER, incomplete);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    const BadInput cases[] = {
        {"NotATexture", "applyFilterToTexture(): 4242 is not a texture", 4242, GL_TEXTURE_2D, 0,
         kWidth, kHeight},
        {"NoStorage", "applyFilterToTexture(): the texture", noStorage, GL_TEXTURE_2D, 0, kWidth,
         kHeight},
        {"2DTextureAsExternal", "applyFilterToTexture(): the texture", 0, GL_TEXTURE_EXTERNAL_OES,
         0, kWidth, kHeight},
        {"UnknownTarget", "applyFilterToTexture(): the target 0x8513", 0, GL_TEXTURE_CUBE_MAP, 0,
         kWidth, kHeight},
        {"IncompleteFramebuffer", "applyFilterToTexture(): the framebuffer", 0, GL_TEXTURE_2D,
         incomplete, kWidth, kHeight},
        {"NotAFramebuffer", "applyFilterToTexture(): 4243 is not a framebuffer", 0, GL_TEXTURE_2D,
         4243, kWidth, kHeight},
        {"ZeroWidth", "applyFilterToTexture(): a size of 0 x", 0, GL_TEXTURE_2D, 0, 0, kHeight},
        {"NegativeHeight", "applyFilterToTexture(): a size of", 0, GL_TEXTURE_2D, 0, kWidth, -3},
        {"BeyondTheLargestTexture", "applyFilterToTexture(): a size of", 0, GL_TEXTURE_2D, 0,
         largest + 1, kHeight},
    };
    engine->initFilterByStrID("look.bin");
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.name);
        const CallerTarget output(kWidth, kHeight);
        const std::vector<uint8_t> before = output.pixels();
        LogRecorder::clear();
        EXPECT_FALSE(engine->applyFilterToTexture(
            c.texture ? c.texture : input.name, c.target, nullptr,
            c.framebuffer ? c.framebuffer : output.framebuffer, c.width, c.height));
        const std::vector<std::string> errors = errorLines();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind(c.line, 0), 0u) << errors[0];
        EXPECT_EQ(std::string(engine->lastError()), errors[0]);
        EXPECT_EQ(output.pixels(), before);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

        EXPECT_TRUE(engine->applyFilterToTexture(input.name, GL_TEXTURE_2D, nullptr,
                                                 output.framebuffer, kWidth, kHeight))
            << engine->lastError();
        EXPECT_NE(output.pixels(), before);
    }
    glDeleteTextures(1, &noStorage);
    glDeleteFramebuffers(1, &incomplete);
}

// The engine's own context cannot see the caller's textures: the call says so and draws
// nothing; so does a call before init.
TEST_F(TextureRoadTest, OwnContextAndNoInitAreRefused) {
    const CallerTexture input(photo);
    const CallerTarget output(kWidth, kHeight);
    const std::vector<uint8_t> before = output.pixels();
    KarvexRender uninitialised;
    EXPECT_FALSE(uninitialised.applyFilterToTexture(input.name, GL_TEXTURE_2D, nullptr,
                                                    output.framebuffer, kWidth, kHeight));
    EXPECT_EQ(std::string(uninitialised.lastError()),
              "applyFilterToTexture(): init() has not been called; nothing is drawn");
    KarvexRender own;
    own.init(true);
    ASSERT_TRUE(own.lastCallSucceeded());
    LogRecorder::clear();
    EXPECT_FALSE(own.applyFilterToTexture(input.name, GL_TEXTURE_2D, nullptr, output.framebuffer,
                                          kWidth, kHeight));
    EXPECT_EQ(errorLines().size(), 1u);
    EXPECT_EQ(std::string(own.lastError())
                  .rfind("applyFilterToTexture(): the engine renders on "
                         "a GL context of its own",
                         0),
              0u);
    context->makeCurrent();
    EXPECT_EQ(output.pixels(), before);
}

// After the first frame of a size, frames make no GL object: the one draw and the chain alike.
TEST_F(TextureRoadTest, FramesMakeNoGlObjectsAfterTheFirst) {
    const CallerTexture input(photo);
    const CallerTarget output(kWidth, kHeight);
    for (unsigned flags : {0u, unsigned(KARVEX_EFFECT_BLOOM | KARVEX_EFFECT_SPRITES)}) {
        SCOPED_TRACE(flags);
        engine->initFilterByStrID("look.bin", flags);
        const auto frame = [&] {
            return engine->applyFilterToTexture(input.name, GL_TEXTURE_2D, nullptr,
                                                output.framebuffer, kWidth, kHeight);
        };
        ASSERT_TRUE(frame());
        const std::vector<GLuint> programs = liveProgramsAndShaders();
        const std::vector<GLuint> textures = liveTextures();
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(frame());
        }
        EXPECT_EQ(liveProgramsAndShaders(), programs);
        EXPECT_EQ(liveTextures(), textures);
    }
}

// On an OpenGL ES 2 context (Mesa gives one when told to) the road refuses with one line, makes
// no GL error and leaves the output as it was. In a process of its own, whose first context is
// ES 2. Returns the number of failed checks.
int runOnEs2() {
    setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);
    int failures = 0;
    const auto check = [&](bool ok, const std::string& what) {
        if (!ok) {
            std::fprintf(stderr, "%s\n", what.c_str());
            ++failures;
        }
    };
    TestContext es2(2);
    check(es2.valid(), "no ES 2 context");
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!version || std::strncmp(version, "OpenGL ES 2.", 12) != 0) {
        std::fprintf(stderr, "the context is %s\n", version ? version : "?");
        return 100;
    }
    KarvexRender engine;
    engine.init(false);
    check(engine.lastCallSucceeded(), std::string("init: ") + engine.lastError());
    check(glGetError() == GL_NO_ERROR, "init left a GL error");
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glClearColor(0.2f, 0.4f, 0.6f, 0.8f);
    glClear(GL_COLOR_BUFFER_BIT);
    GLuint source = 0;
    glGenTextures(1, &source);
    glBindTexture(GL_TEXTURE_2D, source);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glViewport(1, 2, 3, 4);
    const bool drawn =
        engine.applyFilterToTexture(source, GL_TEXTURE_2D, nullptr, framebuffer, 8, 8);
    check(!drawn, "the call drew");
    check(std::string(engine.lastError()) ==
              "applyFilterToTexture(): the caller's context is OpenGL ES 2, and the texture "
              "road needs OpenGL ES 3.0; nothing is drawn",
          std::string("the reason: ") + engine.lastError());
    check(glGetError() == GL_NO_ERROR, "the call left a GL error");
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    check(GLuint(bound) == framebuffer, "the framebuffer binding changed");
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    check(viewport[0] == 1 && viewport[1] == 2 && viewport[2] == 3 && viewport[3] == 4,
          "the viewport changed");
    GLint textureBound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &textureBound);
    check(GLuint(textureBound) == source, "the texture binding changed");
    uint8_t pixel[4] = {};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    check(pixel[0] == 51 && pixel[1] == 102 && pixel[2] == 153 && pixel[3] == 204,
          "the output changed");
    return failures;
}

TEST(TextureRoadEs2Test, RefusesWithOneLineAndLeavesTheContextAsItWas) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(runOnEs2() == 0 ? 0 : 1), testing::ExitedWithCode(0), "");
}

// The RGB picture the effect road makes of a 4:2:0 frame (stride = width, scanline = height,
// even sizes): each pixel's Y with its chroma read through the linear filter from the half-size
// planes, as the conversion into the ring samples them, converted in double precision.
RgbPicture decodeAsTheEffectRoad(const std::vector<uint8_t>& frame, int width, int height) {
    const int cw = width / 2;
    const int ch = height / 2;
    const uint8_t* y = frame.data();
    const uint8_t* vu = y + static_cast<size_t>(width) * height;
    auto chroma = [&](int column, int row, int which) {
        column = std::clamp(column, 0, cw - 1);
        row = std::clamp(row, 0, ch - 1);
        return vu[static_cast<size_t>(row) * width + column * 2 + which] / 255.0;
    };
    RgbPicture picture{width, height,
                       std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    for (int py = 0; py < height; ++py) {
        for (int px = 0; px < width; ++px) {
            const double u = (px + 0.5) / 2 - 0.5;
            const double v = (py + 0.5) / 2 - 0.5;
            const int u0 = static_cast<int>(std::floor(u));
            const int v0 = static_cast<int>(std::floor(v));
            const double fu = u - u0;
            const double fv = v - v0;
            double yuv[3] = {y[static_cast<size_t>(py) * width + px] / 255.0, 0, 0};
            // NV21: V first, then U.
            for (int c = 0; c < 2; ++c) {
                const double value =
                    (chroma(u0, v0, c) * (1 - fu) + chroma(u0 + 1, v0, c) * fu) * (1 - fv) +
                    (chroma(u0, v0 + 1, c) * (1 - fu) + chroma(u0 + 1, v0 + 1, c) * fu) * fv;
                yuv[c == 0 ? 2 : 1] = value;
            }
            double rgb[3];
            yuvToRgb(yuv, rgb);
            uint8_t* out = &picture.pixels[(static_cast<size_t>(py) * width + px) * 3];
            for (int c = 0; c < 3; ++c) {
                out[c] = toByte(rgb[c]);
            }
        }
    }
    return picture;
}

// The RGB bytes of an RGBA read-back as a picture.
RgbPicture rgbOf(const std::vector<uint8_t>& rgba, int width, int height) {
    RgbPicture picture{width, height,
                       std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
        std::copy_n(&rgba[i * 4], 3, &picture.pixels[i * 3]);
    }
    return picture;
}

struct Largest {
    int luma = 0;
    int chroma = 0;
};

// How far two NV21 frames of width x height (stride = width) lie apart, Y and chroma apart.
Largest largestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width,
                          int height) {
    Largest d;
    const size_t lumaBytes = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < lumaBytes * 3 / 2; ++i) {
        int& largest = i < lumaBytes ? d.luma : d.chroma;
        largest = std::max(largest, std::abs(a[i] - b[i]));
    }
    return d;
}

// A look of the effect road's comparison: a table (with its presets, for the p4_ names), the
// effect flags, the orientation, and what fixes the random parts.
struct EffectLook {
    const char* name;
    const char* table;
    unsigned flags;
    int orientation;
    int glitchSeed;
    const char* spriteSeed;
    long long frameTimeUs = -1; // the frames' presentation time; negative: none
    bool ownVignette = false;   // the vignette of initFilterByStrIDWithVignette
};

void PrintTo(const EffectLook& look, std::ostream* out) {
    *out << look.name;
}

constexpr char kSpriteSeed[] = "{\"s\":1500,\"g\":108019}";
constexpr int kGlitchSeed = 0x1A5F3;

const EffectLook kEffectLooks[] = {
    {"Bloom", "look.bin", KARVEX_EFFECT_BLOOM, 0, 0, nullptr},
    {"Fringing", "look.bin", KARVEX_EFFECT_FRINGING, 0, 0, nullptr},
    {"GlitchWithASeed", "look.bin", KARVEX_EFFECT_GLITCH, 0, kGlitchSeed, nullptr},
    {"SpritesWithASeed", "look.bin", KARVEX_EFFECT_SPRITES, 0, 0, kSpriteSeed},
    {"SpritesOrientation1", "look.bin", KARVEX_EFFECT_SPRITES, 1, 0, kSpriteSeed},
    {"SpritesOrientation2", "look.bin", KARVEX_EFFECT_SPRITES, 2, 0, kSpriteSeed},
    {"SpritesOrientation3", "look.bin", KARVEX_EFFECT_SPRITES, 3, 0, kSpriteSeed},
    {"VignetteAndGrain", "p4_1.cube.rgb.bin", 0, 0, 0, nullptr},
    {"VignetteAndGrainOrientation1", "p4_1.cube.rgb.bin", 0, 1, 0, nullptr},
    {"VignetteAndGrainOrientation2", "p4_1.cube.rgb.bin", 0, 2, 0, nullptr},
    {"VignetteAndGrainOrientation3", "p4_1.cube.rgb.bin", 0, 3, 0, nullptr},
    {"GrainWithBloom", "p4_1b.cube.rgb.bin", KARVEX_EFFECT_BLOOM, 0, 0, nullptr},
    {"Vignette", "p4_1c.cube.rgb.bin", 0, 0, 0, nullptr},
    {"Overlay", "p4_3.cube.rgb.bin", 0, 0, 0, nullptr},
    {"OverlayOrientation3", "p4_3.cube.rgb.bin", 0, 3, 0, nullptr},
    {"SpritesAtAFrameTime", "look.bin", KARVEX_EFFECT_SPRITES, 0, 0, nullptr, 2300000},
    {"OwnVignette", "look.bin", 0, 0, 0, nullptr, -1, true},
    {"OwnVignetteWithFringing", "look.bin", KARVEX_EFFECT_FRINGING, 2, 0, nullptr, -1, true},
    {"EveryEffect", "p4_1.cube.rgb.bin",
     KARVEX_EFFECT_BLOOM | KARVEX_EFFECT_GLITCH | KARVEX_EFFECT_FRINGING | KARVEX_EFFECT_SPRITES, 1,
     0, kSpriteSeed},
};

// The texture road's picture against the effect road's image of the same picture, on a photo.
class TextureRoadLookTest : public GLTest, public testing::WithParamInterface<EffectLook> {
protected:
    static void SetUpTestSuite() {
        tables = std::make_unique<TempFolder>();
        const std::vector<uint8_t> table = makeLook(kLutEdge);
        for (const char* name : {"look.bin", "p4_1.cube.rgb.bin", "p4_1b.cube.rgb.bin",
                                 "p4_1c.cube.rgb.bin", "p4_3.cube.rgb.bin"}) {
            tables->write(name, table);
        }
        GLTest::SetUpTestSuite();
    }
    static void TearDownTestSuite() {
        GLTest::TearDownTestSuite();
        tables.reset();
    }

    // Selects the look on the engine, with its orientation and seeds.
    static void select(KarvexRenderInternal& engine, const EffectLook& look) {
        if (look.ownVignette) {
            engine.initFilterByStrIDWithVignette(look.table, -0.6f, 0.7f, 0.3f, 0.0f, 0.5f, 0.6f,
                                                 look.flags);
        } else {
            engine.initFilterByStrID(look.table, look.flags);
        }
        engine.setFrameTime(look.frameTimeUs);
        engine.setOrientation(static_cast<DEVICE_ORIENTATION>(look.orientation));
        if (look.glitchSeed != 0) {
            engine.setGlitchSeed(look.glitchSeed);
        }
        if (look.spriteSeed) {
            engine.setZorbelSeed(look.spriteSeed);
        }
    }

    inline static std::unique_ptr<TempFolder> tables;
};

// Both roads run the same passes in the same order on the same RGB image; the effect road's
// image is compared in 4:2:0, where it comes back, with the texture road's picture converted
// and its chroma averaged over 2 x 2 pixels as the effect road's read-back averages it. What
// lies between them is the effect road's YUV at both ends: its RGB image is made from the
// planes through the linear filter (the reference decodes them in double precision: half a code
// value of the filter's weights and half of the ring's rounding), every pass of the texture
// road reads that image unrounded where the one draw of a look without effects joins the colour
// passes (half a code value per pass boundary the effect road rounds at), and the conversion
// back rounds each pixel's Y, U and V to bytes before the chroma is averaged (half a code
// value, the average's truncation up to three quarters more). A table of slope up to about 1.2
// carries the input's difference on; measured on llvmpipe: Y 2, chroma 2.
constexpr int kEffectRoadTolerance = 3;

TEST_P(TextureRoadLookTest, GivesTheEffectRoadsImageOfTheSamePicture) {
    const EffectLook& look = GetParam();
    const RgbPicture photo = cropPicture(loadSample("chelsea.png"), kWidth, kHeight);
    ASSERT_EQ(photo.width, kWidth);
    const std::vector<uint8_t> frame = makeFrame(photo, kWidth, kHeight, NV21, 0);
    const RgbPicture picture = decodeAsTheEffectRoad(frame, kWidth, kHeight);

    KarvexRenderInternal engine;
    engine.init(false);
    engine.setStaticLUTPath(tables->path().c_str());
    engine.setYUVsize(kWidth, kHeight, kWidth, kHeight, NV21);

    select(engine, look);
    const CallerTexture input(picture);
    const CallerTarget output(kWidth, kHeight);
    engine.applyFilterToTexture(
        {input.name, GL_TEXTURE_2D, nullptr, output.framebuffer, kWidth, kHeight});
    ASSERT_EQ(errorLines(), std::vector<std::string>());
    const std::vector<uint8_t> textureRoad =
        makeFrame(rgbOf(output.pixels(), kWidth, kHeight), kWidth, kHeight, NV21, 0);

    select(engine, look);
    // A look without effects takes the packed road; its colour passes run on the effect road
    // once the effect renderer has its programs.
    engine.loadZorbelResource();
    std::vector<uint8_t> effectRoad = frame;
    engine.applyFilterWithCombineShaders(effectRoad.data(), NV21);
    ASSERT_NE(effectRoad, frame);

    const Largest d = largestDifference(textureRoad, effectRoad, kWidth, kHeight);
    EXPECT_LE(d.luma, kEffectRoadTolerance);
    EXPECT_LE(d.chroma, kEffectRoadTolerance);
    // The look changed the picture well beyond the tolerance, so the match is the look's.
    EXPECT_GT(largestDifference(textureRoad, frame, kWidth, kHeight).luma,
              2 * kEffectRoadTolerance);
}

// Texture frames of another size between YUV frames leave the YUV frames as they were: the
// effect renderer stages the next YUV frame anew.
TEST_F(TextureRoadLookTest, TextureFramesOfAnotherSizeLeaveTheYuvFramesAlone) {
    const RgbPicture photo = cropPicture(loadSample("chelsea.png"), kWidth, kHeight);
    const std::vector<uint8_t> frame = makeFrame(photo, kWidth, kHeight, NV21, 0);
    const EffectLook look{"Bloom", "look.bin", KARVEX_EFFECT_BLOOM | KARVEX_EFFECT_FRINGING,
                          0,       0,          nullptr};
    KarvexRenderInternal engine;
    engine.init(false);
    engine.setStaticLUTPath(tables->path().c_str());
    engine.setYUVsize(kWidth, kHeight, kWidth, kHeight, NV21);
    select(engine, look);
    std::vector<uint8_t> alone = frame;
    engine.applyFilter(alone.data(), NV21);

    const CallerTexture input(cropPicture(photo, kWidth / 2, kHeight / 2));
    const CallerTarget output(kWidth / 2, kHeight / 2);
    for (int i = 0; i < 2; ++i) {
        engine.applyFilterToTexture(
            {input.name, GL_TEXTURE_2D, nullptr, output.framebuffer, kWidth / 2, kHeight / 2});
        std::vector<uint8_t> between = frame;
        engine.applyFilter(between.data(), NV21);
        EXPECT_EQ(between, alone);
    }
    EXPECT_EQ(errorLines(), std::vector<std::string>());
}

// The seed string read after a preview texture frame, imposed on a capture YUV frame, shows
// the preview's picture: the sprites and the glitch blocks where the preview had them.
TEST_F(TextureRoadLookTest, PreviewSeedGivesTheCaptureThePreviewsPicture) {
    const RgbPicture photo = cropPicture(loadSample("chelsea.png"), kWidth, kHeight);
    const std::vector<uint8_t> frame = makeFrame(photo, kWidth, kHeight, NV21, 0);
    KarvexRenderInternal engine;
    engine.init(false);
    engine.setStaticLUTPath(tables->path().c_str());
    engine.setYUVsize(kWidth, kHeight, kWidth, kHeight, NV21);
    engine.initFilterByStrID("look.bin", KARVEX_EFFECT_SPRITES);

    const CallerTexture input(decodeAsTheEffectRoad(frame, kWidth, kHeight));
    const CallerTarget output(kWidth, kHeight);
    engine.applyFilterToTexture(
        {input.name, GL_TEXTURE_2D, nullptr, output.framebuffer, kWidth, kHeight});
    char seed[128] = {};
    ASSERT_TRUE(engine.getZorbelSeed(seed, sizeof(seed)));
    const std::vector<uint8_t> preview =
        makeFrame(rgbOf(output.pixels(), kWidth, kHeight), kWidth, kHeight, NV21, 0);

    engine.setZorbelSeed(seed);
    std::vector<uint8_t> capture = frame;
    engine.applyFilter(capture.data(), NV21);
    const Largest d = largestDifference(preview, capture, kWidth, kHeight);
    EXPECT_LE(d.luma, kEffectRoadTolerance) << seed;
    EXPECT_LE(d.chroma, kEffectRoadTolerance) << seed;
}

INSTANTIATE_TEST_SUITE_P(Looks, TextureRoadLookTest, testing::ValuesIn(kEffectLooks),
                         [](const testing::TestParamInfo<EffectLook>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
