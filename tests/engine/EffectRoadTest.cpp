/*
 * Drives the engine over the effect road, which filters with effect flags take, and checks frame
 * bytes, cached resources, GL names and log lines. Frames carry colours that the conversion must
 * clip; sent through YuvIORenderer alone they give the expected bytes, and the engine with an
 * identity table has to come close to them. The fixture shares one table folder across the suite
 * and gives each test a new engine that works on the context already current. An engine needs its
 * table folder before a table is chosen by name, and its geometry before a frame is filtered. The
 * last test stands outside the fixture because its engine makes its own context.
 */
#include "engine/KarvexRenderInternal.h"

#include "FrameGeometry.h"
#include "GLTestSupport.h"
#include "LogRecorder.h"
#include "TempFolder.h"
#include "Tolerance.h"
#include "YuvReference.h"

#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace karvex::test;

namespace {

constexpr int kLutEdge = 16;
constexpr uint8_t kPadding = 0xA5;
// Rows whose colour lies outside RGB: the conversion clips it, which lifts Y from 16 to
// about 74, so a frame that went through the effect road cannot pass for an untouched one.
constexpr int kClippedRows = 8;

std::vector<uint8_t> identityTable() {
    std::vector<uint8_t> table(static_cast<size_t>(kLutEdge) * kLutEdge * kLutEdge * 4);
    for (int b = 0; b < kLutEdge; ++b) {
        for (int g = 0; g < kLutEdge; ++g) {
            for (int r = 0; r < kLutEdge; ++r) {
                // Red runs fastest, then green, then blue: the entry for r = 1, g = 2, b = 3
                // starts at ((3 * 16 + 2) * 16 + 1) * 4 = 3204.
                uint8_t* entry =
                    &table[((static_cast<size_t>(b) * kLutEdge + g) * kLutEdge + r) * 4];
                // Dividing by 15 rather than 16 takes the last index to exactly 1.0, so both ends
                // of each channel map to themselves.
                entry[0] = toByte(r / (kLutEdge - 1.0));
                entry[1] = toByte(g / (kLutEdge - 1.0));
                entry[2] = toByte(b / (kLutEdge - 1.0));
                entry[3] = 255;
            }
        }
    }
    return table;
}

// A ramp darker than the bloom threshold, with clipped rows on top (in buffer order).
std::vector<uint8_t> testFrame(const Geometry& g, INPUT_YUV_TYPE type) {
    RgbPicture picture{g.width, g.height,
                       std::vector<uint8_t>(static_cast<size_t>(g.width) * g.height * 3)};
    for (int y = 0; y < g.height; ++y) {
        for (int x = 0; x < g.width; ++x) {
            uint8_t* p = &picture.pixels[(static_cast<size_t>(y) * g.width + x) * 3];
            // Red runs from 40 to 200 across a row and green from 50 to 200 down the picture, so
            // width and height must be at least 2. Blue stays within 90 to 96 and adds fine
            // texture.
            p[0] = static_cast<uint8_t>(40 + x * 160 / (g.width - 1));
            p[1] = static_cast<uint8_t>(50 + y * 150 / (g.height - 1));
            p[2] = static_cast<uint8_t>(90 + (x + y) % 7);
        }
    }
    std::vector<uint8_t> frame = makeFrame(picture, g.stride, g.scanline, type, kPadding);
    for (int y = 0; y < kClippedRows; ++y) {
        // Only the visible width is overwritten; the padding up to the stride keeps kPadding.
        std::fill_n(&frame[static_cast<size_t>(y) * g.stride], g.width, 16);
    }
    uint8_t* chroma = &frame[static_cast<size_t>(g.stride) * g.scanline];
    // Chroma has half the rows of Y, so 8 clipped Y rows need 4 chroma rows.
    for (int j = 0; j < kClippedRows / 2; ++j) {
        if (type == YV12) {
            // Planar chroma rows are half as wide, and two of them share one buffer row. With
            // width 96 and stride 100, row j = 3 starts at 1 * 100 + 1 * 48 = 148. The second
            // plane follows height / 4 buffer rows later, so the height has to be a multiple of 4.
            const size_t row = static_cast<size_t>(j / 2) * g.stride + (j % 2) * (g.width / 2);
            std::fill_n(chroma + row, g.width / 2, 240);
            std::fill_n(chroma + row + static_cast<size_t>(g.height / 4) * g.stride, g.width / 2,
                        240);
        } else {
            // Both bytes of each pair get 240, so the order of the two chroma channels, which
            // differs between NV21 and NV12, does not matter.
            std::fill_n(chroma + static_cast<size_t>(j) * g.stride, g.width / 2 * 2, 240);
        }
    }
    return frame;
}

// The frame after the effect road's upload and read-back alone.
std::vector<uint8_t> roundTrip(std::vector<uint8_t> frame, const Geometry& g, INPUT_YUV_TYPE type) {
    YuvIORenderer io;
    io.makeOnTheFlyResource();
    // The order here is width, stride, height, scanline, unlike setYUVsize(), which takes the
    // height second. All four are integers, so a swap would compile.
    io.setInputYuvDataSize(g.width, g.stride, g.height, g.scanline);
    io.setInputYuvData(frame.data(), type);
    io.loadToGPU();
    io.unloadFromGPU();
    // Writes over the same buffer that was uploaded; `frame` is a copy, so the caller's original
    // survives for comparison.
    io.copyToYuvData(frame.data());
    return frame;
}

// Compares up to the shorter length and gives 0 for empty input. The bytes become int before the
// subtraction, so 16 - 74 is -58 and does not wrap.
int largestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int largest = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        largest = std::max(largest, std::abs(a[i] - b[i]));
    }
    return largest;
}

class EffectRoadTest : public GLTest {
protected:
    // Static functions are hidden, not overridden, so the base version has to be called by name.
    // TearDownTestSuite() undoes the steps in reverse order.
    static void SetUpTestSuite() {
        tables = std::make_unique<TempFolder>();
        tables->write("identity.bin", identityTable());
        GLTest::SetUpTestSuite();
    }
    static void TearDownTestSuite() {
        GLTest::TearDownTestSuite();
        tables.reset();
    }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(GLTest::SetUp());
        engine = std::make_unique<KarvexRenderInternal>();
        engine->init(false);
        engine->setStaticLUTPath(tables->path().c_str());
        // Drops what the setup logged, so that counts in a test start from zero.
        LogRecorder::clear();
    }
    void TearDown() override { engine.reset(); }

    // The reference points into the current engine and dangles once `engine` is reset or replaced,
    // so fetch it anew each time.
    OrvaneRenderer& effect() { return *engine->internals().effectRenderer; }
    // Tells whether the effect renderer still has resources for this geometry, which is how the
    // tests see that its caches were freed. The layout is fixed, so ask only about NV21 frames.
    bool effectHolds(const Geometry& g) {
        return effect().isCompatible(static_cast<unsigned>(g.width),
                                     static_cast<unsigned>(g.height), NV21);
    }

    inline static std::unique_ptr<TempFolder> tables;
    std::unique_ptr<KarvexRenderInternal> engine;
};

TEST_F(EffectRoadTest, EffectFlagsTakeTheEffectRoadAndPackedFramesFreeIt) {
    const Geometry g{120, 64, 128, 72};
    const std::vector<uint8_t> original = testFrame(g, NV21);
    const std::vector<uint8_t> expected = roundTrip(original, g, NV21);
    // Without this gap, a frame that the engine left untouched could pass the tolerance check
    // below.
    ASSERT_GT(largestDifference(expected, original), 40);

    engine->setYUVsize(g.width, g.height, g.stride, g.scanline, NV21);
    engine->initFilterByStrID("identity.bin", KARVEX_EFFECT_BLOOM);
    std::vector<uint8_t> frame = original;
    engine->applyFilter(frame.data(), NV21);
    EXPECT_LE(largestDifference(frame, expected), kPassTolerance);
    EXPECT_TRUE(effectHolds(g));

    // The two-buffer form goes the same way.
    const size_t ySize = static_cast<size_t>(g.stride) * g.scanline;
    std::vector<uint8_t> y(original.begin(), original.begin() + ySize);
    std::vector<uint8_t> uv(original.begin() + ySize, original.end());
    engine->applyFilter(y.data(), uv.data(), NV21);
    y.insert(y.end(), uv.begin(), uv.end());
    // Exact equality, with no tolerance: the same input on the same road must give the same bytes.
    EXPECT_EQ(y, frame);

    // Without flags the next frame takes the packed road, and filtering it has to release what the
    // effect road held.
    engine->initFilterByStrID("identity.bin", 0);
    frame = original;
    engine->applyFilter(frame.data(), NV21);
    EXPECT_FALSE(effectHolds(g));
}

// The two-buffer form reads from and writes into the caller's buffers: the same bytes as one
// buffer, in every layout, on both roads.
TEST_F(EffectRoadTest, TwoBufferFormMatchesOneBufferInEveryLayout) {
    // Padding on the right and below, with a height divisible by 4 as testFrame() needs for YV12.
    const Geometry g{96, 48, 100, 52};
    for (const INPUT_YUV_TYPE type : {NV21, NV12, YV12}) {
        // 0 selects the packed road, the fringing flag the effect road.
        for (const unsigned int flags : {0u, KARVEX_EFFECT_FRINGING}) {
            SCOPED_TRACE(testing::Message() << "layout " << type << ", flags " << flags);
            const std::vector<uint8_t> original = testFrame(g, type);
            engine->setYUVsize(g.width, g.height, g.stride, g.scanline, type);
            engine->initFilterByStrID("identity.bin", flags);
            std::vector<uint8_t> one = original;
            engine->applyFilter(one.data(), type);
            const size_t ySize = static_cast<size_t>(g.stride) * g.scanline;
            std::vector<uint8_t> y(original.begin(), original.begin() + ySize);
            std::vector<uint8_t> uv(original.begin() + ySize, original.end());
            engine->applyFilter(y.data(), uv.data(), type);
            y.insert(y.end(), uv.begin(), uv.end());
            EXPECT_TRUE(y == one);
            EXPECT_TRUE(one != original);
        }
    }
}

TEST_F(EffectRoadTest, EffectFramesAreFilteredAfterThePackedRoadOrClearCacheFreedTheCaches) {
    const Geometry g{96, 48, 96, 48};
    const std::vector<uint8_t> original = testFrame(g, NV21);
    const std::vector<uint8_t> expected = roundTrip(original, g, NV21);
    engine->setYUVsize(g.width, g.height, g.stride, g.scanline, NV21);

    // A plain filter's frame, then an effect filter without a new geometry.
    engine->initFilterByStrID("identity.bin", 0);
    std::vector<uint8_t> frame = original;
    engine->applyFilter(frame.data(), NV21);
    // No setYUVsize() follows, so the engine has to rebuild the effect caches from the geometry it
    // was given before the plain filter ran.
    engine->initFilterByStrID("identity.bin", KARVEX_EFFECT_BLOOM);
    frame = original;
    engine->applyFilter(frame.data(), NV21);
    EXPECT_LE(largestDifference(frame, expected), kPassTolerance);

    // The caller pauses the stream and resumes it.
    engine->clearCache();
    EXPECT_FALSE(effectHolds(g));
    frame = original;
    engine->applyFilter(frame.data(), NV21);
    EXPECT_LE(largestDifference(frame, expected), kPassTolerance);
    EXPECT_TRUE(effectHolds(g));
}

TEST_F(EffectRoadTest, DestructionLeavesNoNameTheEngineMade) {
    // GL cannot list its live names, so this probes 1 to 4095. The first member of a pair keeps a
    // texture and a framebuffer of equal number apart; programs and shaders share one name space
    // and so one kind.
    auto liveNames = [] {
        std::set<std::pair<int, GLuint>> names;
        for (GLuint name = 1; name < 4096; ++name) {
            if (glIsTexture(name)) {
                names.insert({0, name});
            }
            if (glIsFramebuffer(name)) {
                names.insert({1, name});
            }
            if (glIsProgram(name) || glIsShader(name)) {
                names.insert({2, name});
            }
        }
        return names;
    };
    // The fixture's engine has to go first, or its names would count as part of the baseline.
    engine.reset();
    const auto before = liveNames();

    engine = std::make_unique<KarvexRenderInternal>();
    engine->init(false);
    engine->setStaticLUTPath(tables->path().c_str());
    const Geometry g{64, 32, 64, 32};
    engine->setYUVsize(g.width, g.height, g.stride, g.scanline, NV21);
    engine->initFilterByStrID("identity.bin", KARVEX_EFFECT_BLOOM | KARVEX_EFFECT_GLITCH);
    std::vector<uint8_t> frame = testFrame(g, NV21);
    engine->applyFilter(frame.data(), NV21);
    // Turning the device and choosing another effect makes the engine replace or add resources in
    // mid-life, so destruction is tested after more than one setup.
    engine->setOrientation(DEVICE_ORIENTATION_1);
    engine->initFilterByStrID("identity.bin", KARVEX_EFFECT_SPRITES);
    engine->applyFilter(frame.data(), NV21);
    // Proves that the engine did create names; otherwise the final comparison would hold
    // trivially.
    EXPECT_GT(liveNames().size(), before.size() + 10);

    engine.reset();
    EXPECT_EQ(liveNames(), before);
}

TEST_F(EffectRoadTest, SeedsAndSettersReachTheEffectRendererOnlyForItsFilters) {
    engine->initFilterByStrID("identity.bin", KARVEX_EFFECT_GLITCH);
    engine->setGlitchSeed(0x1A5F3);
    EXPECT_EQ(engine->getGlitchSeed(), 0x1A5F3);
    // The glitch seed reads as 0 under another filter, and setting it there has no effect: back on
    // glitch, the first seed 0x1A5F3 is still in place, not 0x2B6A4.
    engine->initFilterByStrID("identity.bin", KARVEX_EFFECT_BLOOM);
    EXPECT_EQ(engine->getGlitchSeed(), 0);
    engine->setGlitchSeed(0x2B6A4);
    engine->initFilterByStrID("identity.bin", KARVEX_EFFECT_GLITCH);
    EXPECT_EQ(engine->getGlitchSeed(), 0x1A5F3);

    const char* const wrongFilter =
        "getZorbelSeed() can only be called when the current filter is a Zorbel filter";
    char buffer[128];
    EXPECT_FALSE(engine->getZorbelSeed(buffer, sizeof(buffer)));
    EXPECT_EQ(LogRecorder::count(wrongFilter), 1u);
    engine->setZorbelSeed("{}");
    EXPECT_EQ(LogRecorder::count("setZorbelSeed() can only be called when the current filter is "
                                 "a Zorbel filter"),
              1u);

    engine->initFilterByStrID("identity.bin", KARVEX_EFFECT_SPRITES);
    // The refusals provoked above would otherwise spoil the counts that follow.
    LogRecorder::clear();
    // With every byte set to 'x', a zero in the last one shows that the call writes up to the end
    // of the buffer and not just the text.
    std::memset(buffer, 'x', sizeof(buffer));
    ASSERT_TRUE(engine->getZorbelSeed(buffer, sizeof(buffer)));
    const unsigned length = static_cast<unsigned>(std::strlen(buffer));
    EXPECT_EQ(buffer[sizeof(buffer) - 1], '\0');
    // The smallest size accepted is the text plus its terminator: a seed of 20 characters fits in
    // 21 bytes and is refused at 20.
    EXPECT_TRUE(engine->getZorbelSeed(buffer, length + 1));
    EXPECT_FALSE(engine->getZorbelSeed(buffer, length));
    EXPECT_FALSE(engine->getZorbelSeed(nullptr, sizeof(buffer)));
    const std::string tooSmall = "getZorbelSeed() requires the bufferSize to be greater than " +
                                 std::to_string(length + 1) + ", and the incoming bufferSize is ";
    EXPECT_EQ(LogRecorder::count(tooSmall + std::to_string(length)), 1u);
    // A null buffer is refused with the same message as a small one, quoting the size passed, 128.
    EXPECT_EQ(LogRecorder::count(tooSmall + std::to_string(sizeof(buffer))), 1u);
    engine->setZorbelSeed(nullptr);
    EXPECT_EQ(LogRecorder::countPrefix("setZorbelSeed() can only"), 0u);

    engine->setOptimizationLevel(OPTIMIZATION_MTK);
    EXPECT_EQ(LogRecorder::count("Optimization for MTK : ON"), 1u);
    // Never given init(): the optimization setter must then log nothing, so its count stays at 1,
    // while loadZorbelResource() still logs its line once.
    KarvexRenderInternal uninitialised;
    uninitialised.setOptimizationLevel(OPTIMIZATION_MTK);
    uninitialised.loadZorbelResource();
    EXPECT_EQ(LogRecorder::count("Optimization for MTK : ON"), 1u);
    EXPECT_EQ(LogRecorder::countPrefix("Orvane loadZorbelResource : "), 1u);
}

TEST_F(EffectRoadTest, EffectProgramsAreBuiltByEffectSelectionsAndByTheSpriteResources) {
    engine->initFilterByStrID("identity.bin", 0);
    EXPECT_EQ(effect().getShader(karvex::COPY), nullptr);
    engine->loadZorbelResource();
    EXPECT_NE(effect().getShader(karvex::COPY), nullptr);
    EXPECT_EQ(LogRecorder::countPrefix("Orvane loadZorbelResource : "), 1u);

    // Any flag, even one without a feature, builds them.
    SetUp();
    // The second SetUp() has replaced the engine, so programs built by loadZorbelResource() above
    // cannot satisfy these checks.
    engine->initFilterByStrID("identity.bin", 16);
    EXPECT_FALSE(engine->needCombineShaders());
    EXPECT_NE(effect().getShader(karvex::YUV_TO_RGB), nullptr);
    EXPECT_NE(effect().getShader(karvex::COPY), nullptr);
}

TEST(EffectRoadOwnContextTest, EffectCallsLeaveNoContextCurrent) {
    KarvexRenderInternal engine;
    engine.init(true);
    const Geometry g{32, 16, 32, 16};
    engine.setYUVsize(g.width, g.height, g.stride, g.scanline, NV12);
    // No table folder is set and the name is unknown, yet the effect flag alone still sends frames
    // down the effect road.
    engine.initFilterByStrID("missing", KARVEX_EFFECT_SPRITES);
    engine.loadZorbelResource();
    std::vector<uint8_t> frame = testFrame(g, NV12);
    const std::vector<uint8_t> original = frame;
    engine.applyFilter(frame.data(), NV12);
    // The clipped rows change on any trip through the road, which shows that the frame was not
    // simply refused.
    EXPECT_NE(frame, original);
    engine.clearCache();
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
}

} // namespace
