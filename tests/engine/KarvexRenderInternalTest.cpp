/*
 * Drives an engine from construction to destruction and reads the outcome from the state behind
 * internals(), from EGL and GL queries, and from the log lines that LogRecorder collects. With
 * init(true) the engine works on a context of its own and has to leave none current after a call;
 * with init(false) it works in the context that TestContext has made current. The recorder is
 * shared through static functions, so a test that counts lines clears it first. Frame geometry is
 * checked separately, by passing rows of inputs and expected values through setYUVsize.
 */
#include "engine/KarvexRenderInternal.h"

#include "LogRecorder.h"
#include "TestContext.h"

#include "KarvexRender.h"
#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <memory>
#include <thread>

using karvex::test::LogRecorder;
using karvex::test::TestContext;

namespace {

// Returns the names by value, so a test can still query them after the engine that held the state
// is gone.
std::vector<GLuint> packedTextureIds(const KvRenderState& state) {
    return {state.frameTexture.id, state.targetTexture.id,  state.yuv_texture.id,
            state.lut_texture.id,  state.overlayTexture.id, state.grainTexture.id};
}

// The recorder is cleared before the engine is constructed, because the constructor's own line is
// among those expected.
TEST(KarvexRenderInternalTest, InitOnOwnContextLogsAndLeavesNoContextCurrent) {
    LogRecorder::clear();
    auto engine = std::make_unique<KarvexRenderInternal>();
    engine->init(true);
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
    EXPECT_TRUE(LogRecorder::contains("KARVEX SDK INIT! Version: 1.4.9_b116", KARVEX_LOG_VERBOSE));
    EXPECT_TRUE(LogRecorder::contains("init egl", KARVEX_LOG_DEBUG));
    EXPECT_TRUE(LogRecorder::contains("init all", KARVEX_LOG_DEBUG));
    EXPECT_TRUE(LogRecorder::contains("egl pause", KARVEX_LOG_DEBUG));
    EXPECT_TRUE(LogRecorder::countPrefix("KarvexRender(), TID = ") == 1);

    // This refers into the engine and follows its later changes, so it must not be read once
    // engine.reset() has run.
    const RenderInternal& render = engine->internals();
    EXPECT_TRUE(render.isInitialized);
    EXPECT_TRUE(render.ownsContext);
    EXPECT_GE(render.maxTextureSize, 4096);
    EXPECT_NE(render.framebuffer, 0u);
    EXPECT_NE(render.renderer, nullptr);
    for (GLuint id : packedTextureIds(render.state)) {
        EXPECT_NE(id, 0u);
    }
    // 256 by 16 texels make 4096 entries, exactly a cube of edge 16 with its 16 slices of 16 by 16
    // side by side.
    EXPECT_EQ(render.state.lut_texture.width, 256u);
    EXPECT_EQ(render.state.lut_texture.height, 16u);
    EXPECT_EQ(render.state.overlayTexture.width, 4u);

    // A second init only logs its first two lines.
    LogRecorder::clear();
    engine->init(true);
    EXPECT_EQ(LogRecorder::countPrefix("init(), TID = "), 1u);
    EXPECT_EQ(LogRecorder::count("KARVEX SDK INIT! Version: 1.4.9_b116"), 1u);
    EXPECT_FALSE(LogRecorder::contains("init egl"));
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);

    // Every bracketed call releases the context again.
    engine->setYUVsize(64, 48, 64, 48, NV21);
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
    engine->clearCache();
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
    // This test sets no table folder, so the selection has no table to find; the context has to be
    // released on that path too.
    engine->initFilterByStrID("missing", 0);
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);

    // Cleared here so that the count below covers the destructor alone.
    LogRecorder::clear();
    engine.reset();
    EXPECT_EQ(LogRecorder::countPrefix("~KarvexRender(), init thread = "), 1u);
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
}

// In the caller's context the engine neither asks for the texture limit nor takes over the
// context: the limit stays 0, and the same context is current before and after the engine's life.
// That context also makes it possible to ask GL about the names once the engine is destroyed.
TEST(KarvexRenderInternalTest, CallerContextKeepsMaxTextureSizeAndDestructionFreesEveryName) {
    TestContext context;
    ASSERT_TRUE(context.valid());
    auto engine = std::make_unique<KarvexRenderInternal>();
    engine->init(false);
    EXPECT_EQ(eglGetCurrentContext(), context.handle());
    const RenderInternal& render = engine->internals();
    EXPECT_EQ(render.maxTextureSize, 0);
    EXPECT_FALSE(render.ownsContext);

    // Copied out before the reset, since render dangles afterwards.
    const std::vector<GLuint> textures = packedTextureIds(render.state);
    const GLuint framebuffer = render.framebuffer;
    // GL reports a generated name as a texture only after its first bind, so this also shows that
    // init has bound each of them.
    for (GLuint id : textures) {
        EXPECT_TRUE(glIsTexture(id));
    }
    // Without a maximum texture size nothing folds, however tall the frame.
    engine->setYUVsize(64, 20000, 64, 20000, NV21);
    // Under a limit of 16384 this frame would fold, as its 20000 rows of 1.5 need 30000 texture
    // rows.
    EXPECT_EQ(render.state.isAdjustHeight, 0);

    engine.reset();
    EXPECT_EQ(eglGetCurrentContext(), context.handle());
    for (GLuint id : textures) {
        EXPECT_FALSE(glIsTexture(id)) << id;
    }
    EXPECT_FALSE(glIsFramebuffer(framebuffer));
}

TEST(KarvexRenderInternalTest, NeverInitialisedInstanceMakesNoGlCallOnDestruction) {
    // With no context current any GL call would be lost; a call with the test's context
    // current would show up as a GL object or an error. Neither may happen.
    TestContext context;
    // Takes a name before the engine exists, as the reference point for the name generated after
    // it.
    GLuint before = 0;
    glGenTextures(1, &before);
    {
        // The inner scope runs the destructor before the error and the names are checked.
        KarvexRenderInternal engine;
        engine.setYUVsize(640, 480, 640, 480, NV21);
        engine.setOrientation(DEVICE_ORIENTATION_2);
        engine.initFilterByStrID("x", 0);
        // A 640 by 480 NV21 frame takes 460800 bytes, so applyFilter has to return before it
        // touches the pixels of this 16-byte buffer.
        unsigned char frame[16] = {};
        engine.applyFilter(frame, NV21);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GLuint after = 0;
    glGenTextures(1, &after);
    // Counts on the driver handing out names in sequence: a texture generated by the engine and
    // still alive would already hold before + 1.
    EXPECT_EQ(after, before + 1);
    glDeleteTextures(1, &before);
    glDeleteTextures(1, &after);
}

// The id follows the clock in whole seconds, so two engines built back to back normally get the
// same one. A pair can fall on either side of a tick, hence the three attempts; the first equal
// pair ends the test.
TEST(KarvexRenderInternalTest, InstancesOfOneSecondShareTheirId) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        KarvexRenderInternal a;
        KarvexRenderInternal b;
        if (a.internals().instanceId == b.internals().instanceId) {
            EXPECT_NEAR(static_cast<double>(a.internals().instanceId),
                        static_cast<double>(time(nullptr)), 2.0);
            return;
        }
    }
    FAIL() << "three pairs straddled a second boundary";
}

// Both orders are tried because the engines share the display: the one that goes first must not
// take it away from the other, whether it was initialised first or second.
TEST(KarvexRenderInternalTest, TwoOwnContextsLiveAndDieInAnyOrder) {
    for (bool firstDiesFirst : {true, false}) {
        auto first = std::make_unique<KarvexRenderInternal>();
        auto second = std::make_unique<KarvexRenderInternal>();
        first->init(true);
        second->init(true);
        // 64 * 48 * 3 / 2 = 4608 bytes hold the first frame, and also the 32 by 16 frame used
        // later, which needs 768.
        std::vector<unsigned char> frame(64 * 48 * 3 / 2, 77);
        first->setYUVsize(64, 48, 64, 48, NV21);
        second->setYUVsize(64, 48, 64, 48, NV21);
        (firstDiesFirst ? first : second).reset();
        // Chosen after the reset, when the other pointer is already null.
        KarvexRenderInternal& survivor = firstDiesFirst ? *second : *first;
        survivor.initFilterByStrID("none", 0);
        survivor.applyFilter(frame.data(), NV21);
        EXPECT_TRUE(survivor.internals().renderer != nullptr);
        // The survivor's context still renders after the other one's display user left.
        LogRecorder::clear();
        // The size has to differ from the earlier one: a repeated geometry leaves the textures
        // alone and would not show that the survivor can still allocate in its context.
        survivor.setYUVsize(32, 16, 32, 16, NV12);
        survivor.applyFilter(frame.data(), NV12);
        EXPECT_EQ(LogRecorder::countPrefix("GL error after"), 0u);
        EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
    }
}

// One row of the table below: the arguments of setYUVsize first, then the state expected from
// them. The rows are filled by position, so a field moved or inserted here shifts the values in
// each row.
struct Geometry {
    int width, height, stride, scanline;
    INPUT_YUV_TYPE type;
    // The margin brings the stride up to a multiple of four: 1082 + 2 = 1084, 641 + 3 = 644. An
    // odd scanline is stored as the next even one, 479 as 480. Folding halves the rows and doubles
    // the bytes in each.
    int margin, paddedStride, storedWidth, storedScanline, adjustHeight;
    // A texel covers four bytes of a row, and the chroma adds half as many rows again: a padded
    // stride of 1084 with 1920 rows gives 271 by 2880 texels.
    unsigned texelsWide, texelsHigh;
    // cropZ is the stored width over the padded stride, such as 1082 / 1084. cropW is the
    // picture's rows over the stored ones, such as 1918 / 1920, and cropY is what remains up to 1.
    // Missing rows alone leave needCrop at 0, as the 479-row case shows.
    float cropY, cropZ, cropW, needCrop;
};

class SetYUVsizeTest : public testing::TestWithParam<Geometry> {};

TEST_P(SetYUVsizeTest, DerivesPaddingFoldingTexturesAndCrop) {
    const Geometry& g = GetParam();
    KarvexRenderInternal engine;
    engine.init(true);
    const RenderInternal& render = engine.internals();
    // Stops here under another limit, because the folding expected below would then start at a
    // different height.
    ASSERT_EQ(render.maxTextureSize, 16384) << "the folded rows below assume llvmpipe's limit";
    engine.setYUVsize(g.width, g.height, g.stride, g.scanline, g.type);

    EXPECT_EQ(render.strideRightMargin, g.margin);
    EXPECT_EQ(render.stride, g.paddedStride);
    EXPECT_EQ(render.scanline, g.storedScanline);
    EXPECT_EQ(render.width, g.storedWidth);
    EXPECT_EQ(render.state.isAdjustHeight, g.adjustHeight);
    EXPECT_EQ(render.state.yuv_texture.width, g.texelsWide);
    EXPECT_EQ(render.state.yuv_texture.height, g.texelsHigh);
    EXPECT_EQ(render.state.targetTexture.width, g.texelsWide);
    EXPECT_EQ(render.state.targetTexture.height, g.texelsHigh);
    EXPECT_FLOAT_EQ(render.state.crop[0], 0.0f);
    EXPECT_FLOAT_EQ(render.state.crop[1], g.cropY);
    EXPECT_FLOAT_EQ(render.state.crop[2], g.cropZ);
    EXPECT_FLOAT_EQ(render.state.crop[3], g.cropW);
    EXPECT_EQ(render.state.needCrop, g.needCrop);
}

// The fractions are written as the divisions they come from, so each expected value can be traced
// to its row. In the folded row, 10924 * 1.5 = 16386 passes the limit; 5462 rows of 2160 bytes
// then give 540 by 8193 texels.
INSTANTIATE_TEST_SUITE_P(
    WorkedGeometries, SetYUVsizeTest,
    testing::Values(
        Geometry{1080, 1920, 1080, 1920, NV21, 0, 1080, 1080, 1920, 0, 270, 2880, 0, 1, 1, 0},
        // The window is on wherever a row holds bytes beside the picture, which then come back
        // as they were.
        Geometry{1078, 1918, 1080, 1920, NV12, 0, 1080, 1080, 1920, 0, 270, 2880,
                 1 - 1918.0f / 1920, 1, 1918.0f / 1920, 1},
        Geometry{1080, 1920, 1082, 1920, NV21, 2, 1084, 1082, 1920, 0, 271, 2880, 0, 1082.0f / 1084,
                 1, 1},
        Geometry{1080, 1910, 1082, 1920, NV21, 2, 1084, 1082, 1920, 0, 271, 2880,
                 1 - 1910.0f / 1920, 1082.0f / 1084, 1910.0f / 1920, 1},
        Geometry{641, 480, 641, 480, NV21, 3, 644, 643, 480, 0, 161, 720, 0, 643.0f / 644, 1, 1},
        // YV12 takes the packed road in the same layout; an odd scanline gains a texture row.
        Geometry{640, 479, 640, 479, YV12, 0, 640, 640, 480, 0, 160, 720, 1 - 479.0f / 480, 1,
                 479.0f / 480, 0},
        // 10924 rows of 1.5 reach the 16384 texel limit: two rows share a texture row.
        Geometry{1080, 10920, 1080, 10924, NV21, 0, 2160, 2160, 5462, 1, 540, 8193,
                 1 - 5460.0f / 5462, 1, 5460.0f / 5462, 0}));

TEST(KarvexRenderInternalTest, RepeatedGeometryTouchesNoTexture) {
    KarvexRenderInternal engine;
    engine.init(true);
    engine.setYUVsize(320, 240, 320, 240, NV21);
    // A copy, not a reference, which would compare the texture with itself below.
    const Texture before = engine.internals().state.yuv_texture;
    LogRecorder::clear();
    engine.setYUVsize(320, 240, 320, 240, NV21);
    // The call still logs its arguments, so the repeat is recognised only after these lines.
    EXPECT_EQ(LogRecorder::count("karvexRender->setYUVsize: -- width = 320 height = 240"), 1u);
    EXPECT_EQ(LogRecorder::count("karvexRender->setYUVsize: -- stride = 320 scanline = 240"), 1u);
    EXPECT_EQ(engine.internals().state.yuv_texture.id, before.id);
    EXPECT_EQ(engine.internals().state.yuv_texture.width, before.width);
}

// Works without init: the setters only store, and with no effect selected the seed calls have
// nothing to act on.
TEST(KarvexRenderInternalTest, SettersStoreAndSeedsPassThroughWithoutEffects) {
    KarvexRenderInternal engine;
    LogRecorder::clear();
    engine.setOrientation(DEVICE_ORIENTATION_3);
    engine.setIntensity(0.25f);
    EXPECT_EQ(engine.internals().state.globalScreenRotation, 3);
    EXPECT_FLOAT_EQ(engine.internals().state.lookup_intensity, 0.25f);
    EXPECT_EQ(LogRecorder::countPrefix("setOrientation, TID = "), 1u);
    EXPECT_EQ(LogRecorder::countPrefix("setIntensity, TID = "), 1u);

    // The seed is not reported back while no glitch filter is selected; the getter answers 0.
    engine.setGlitchSeed(1234);
    EXPECT_EQ(engine.getGlitchSeed(), 0);
    // Filled beforehand to show that a refused call leaves the caller's buffer as it was.
    char buffer[64] = "untouched";
    EXPECT_FALSE(engine.getZorbelSeed(buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "untouched");
    EXPECT_TRUE(LogRecorder::contains(
        "getZorbelSeed() can only be called when the current filter is a Zorbel filter"));
    engine.setZorbelSeed("{}");
    EXPECT_TRUE(LogRecorder::contains(
        "setZorbelSeed() can only be called when the current filter is a Zorbel filter"));
}

// Most calls here have no check of their own; getting to the end is the result. The first group
// runs before init, the second with a context, so both the uninitialised and the initialised paths
// meet null pointers.
TEST(KarvexRenderInternalTest, BadInputNeverCrashes) {
    KarvexRenderInternal engine;
    engine.setStaticLUTPath(nullptr);
    engine.initFilterByStrID(nullptr, 0);
    engine.applyFilter(nullptr, NV21);
    engine.applyFilter(nullptr, nullptr, NV21);
    engine.getZorbelSeed(nullptr, 0);
    engine.setZorbelSeed(nullptr);
    engine.init(true);
    engine.setYUVsize(0, 0, 0, 0, NV21);
    engine.applyFilter(nullptr, NV21);
    // With a geometry of 0 by 0 there is no pixel to process, so the single byte has to keep its
    // value through both forms of applyFilter.
    unsigned char byte = 9;
    engine.applyFilter(&byte, NV21);
    engine.applyFilter(&byte, &byte, NV12);
    EXPECT_EQ(byte, 9);
    engine.setYUVsize(3, 3, 3, 3, NV21);
    engine.setYUVsize(-4, -4, -4, -4, static_cast<INPUT_YUV_TYPE>(7));
    engine.initFilter(nullptr, 4);
    engine.initGrain(nullptr, 0, 1, 0, 0, 0);
    engine.initOverlay(nullptr, 0);
    engine.debug_setRgbaOverlay(0, 0, nullptr);
    // Shows that the calls which gave up early have released the context as well.
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
}

} // namespace
