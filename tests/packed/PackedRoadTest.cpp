/*
 * Draws NV21 and NV12 frames through the engine's packed path and compares the visible bytes with
 * the range that packedReference gives for the same table, grain, overlay and render state. A
 * shared fixture writes one lookup table to a folder and keeps its bytes, so the engine loads the
 * file while the reference reads memory. The parameterised tests set the geometry before the look
 * and its passes, and read the engine's internal sizes after drawing, to map frame rows to texture
 * rows. Other tests cover the two-buffer form, padded strides and frames that must come back
 * untouched; the last drives the reduced table shader without an engine.
 */
#include "PackedReference.h"

#include "LogRecorder.h"
#include "TempFolder.h"
#include "TestContext.h"
#include "Tolerance.h"
#include "YuvReference.h"
#include "engine/KarvexRenderInternal.h"
#include "gl/Shader.h"
#include "packed/PackedLutShader.h"
#include "packed/shaderRenderer.h"

#include "KarvexRender.h"
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

using namespace karvex::test;

namespace {

constexpr int kLutEdge = 16;
constexpr int kGrainEdge = 1024;
// Unlike the canary value, so a padding byte copied past the end of the frame does not pass for an
// untouched canary.
constexpr uint8_t kPadding = 0xA5;
constexpr uint8_t kCanary = 0x5A;
constexpr size_t kCanaryBytes = 64;

class PackedRoadTest : public testing::Test {
protected:
    // gtest runs this once for each suite built on the fixture, so the shared statics are filled
    // anew each time. The table's bytes stay in `look` after writing, because the reference needs
    // the same table the engine reads from the file.
    static void SetUpTestSuite() {
        tables = std::make_unique<TempFolder>();
        look = makeLook(kLutEdge);
        tables->write("look.bin", look);
        photo = loadSample("coffee.png");
    }
    static void TearDownTestSuite() { tables.reset(); }

    inline static std::unique_ptr<TempFolder> tables;
    static std::vector<uint8_t> look;
    static RgbPicture photo;
};

std::vector<uint8_t> PackedRoadTest::look;
RgbPicture PackedRoadTest::photo;

struct FrameCase {
    const char* name;
    INPUT_YUV_TYPE type;
    int width, height, stride, scanline;
    float vignetteAmount; // 0: no vignette; below 0 darkens, above 0 lightens
    bool grain, overlay;
    int rotation;
    float intensity;
};

class PackedFrameTest : public PackedRoadTest, public testing::WithParamInterface<FrameCase> {};

TEST_P(PackedFrameTest, MatchesTheReferenceAndLeavesBytesOutsideTheFrame) {
    const FrameCase& c = GetParam();
    ASSERT_GT(photo.width, 0);
    KarvexRenderInternal engine;
    engine.init(true);
    engine.setStaticLUTPath(tables->path().c_str());
    engine.setYUVsize(c.width, c.height, c.stride, c.scanline, c.type);
    if (c.vignetteAmount != 0) {
        engine.initFilterByStrIDWithVignette("look.bin", c.vignetteAmount, 0.8f, 0.5f, 0, 0.3f,
                                             0.9f, 0);
    } else {
        engine.initFilterByStrID("look.bin", 0);
    }
    // A flat image reads 160 at any position and any level of detail, which is why the reference
    // below can do with a single grain level. It is built even for cases without grain, as the
    // reference's texture list points into it.
    std::vector<uint8_t> grain(static_cast<size_t>(kGrainEdge) * kGrainEdge * 4, 160);
    if (c.grain) {
        engine.initGrain(grain.data(), c.rotation, 0.35f, 0, 0.78f, 0);
    }
    const int overlayWidth = 40, overlayHeight = 30;
    std::vector<uint8_t> overlay = makeOverlay(overlayWidth, overlayHeight);
    if (c.overlay) {
        engine.debug_setRgbaOverlay(overlayWidth, overlayHeight, overlay.data());
    }
    engine.setOrientation(static_cast<DEVICE_ORIENTATION>(c.rotation));
    engine.setIntensity(c.intensity);

    const RgbPicture picture = tiledPicture(photo, c.width, c.height);
    std::vector<uint8_t> frame = makeFrame(picture, c.stride, c.scanline, c.type, kPadding);
    const size_t frameBytes = frame.size();
    // The canary goes on after frameBytes is taken, so the index frameBytes is the first byte the
    // engine must not write. `input` is copied with the canary and keeps the same indices as
    // `frame`.
    frame.insert(frame.end(), kCanaryBytes, kCanary);
    const std::vector<uint8_t> input = frame;

    LogRecorder::clear();
    engine.applyFilter(frame.data(), c.type);
    EXPECT_EQ(LogRecorder::countPrefix("GL error"), 0u);
    for (size_t i = frameBytes; i < frame.size(); ++i) {
        ASSERT_EQ(frame[i], kCanary) << "written past the frame at " << i - frameBytes;
    }

    // The reference works on the rows the engine uploads, of the padded stride.
    const RenderInternal& render = engine.internals();
    // When the engine folds rows, one texture row holds two frame rows: P is then twice the padded
    // row and S half the rows of Y. With P 128 and S 5462, paddedRow is 64 and chromaRow 10924;
    // unfolded, they equal P and S.
    const int P = render.stride;
    const int S = render.scanline;
    const int fold = render.state.isAdjustHeight ? 2 : 1;
    const int paddedRow = P / fold;
    const int chromaRow = S * fold;
    const FrameShape shape{c.type, c.width, c.height, c.stride, c.scanline};
    std::vector<uint8_t> padded = packedInput(input, shape, paddedRow, chromaRow, 2 * fold);
    padded.resize(static_cast<size_t>(P) * S * 3 / 2);
    const PackedTextures textures{{look.data(), kLutEdge * kLutEdge, kLutEdge},
                                  {{grain.data(), kGrainEdge, kGrainEdge}},
                                  {overlay.data(), overlayWidth, overlayHeight}};
    const PackedBounds expected = packedReference(padded, P, S, c.type, render.state, textures);

    int worst = 0;
    size_t changed = 0;
    const int rows = c.scanline + (c.scanline + 1) / 2;
    for (int row = 0; row < rows; ++row) {
        // The frame's chroma follows its own scanline, the texture's follows chromaRow, which may
        // be larger where the engine pads the rows of Y; the chroma row index is therefore
        // rebased.
        const int textureRow = row < c.scanline ? row : chromaRow + row - c.scanline;
        for (int x = 0; x < c.stride; ++x) {
            const size_t at = static_cast<size_t>(row) * c.stride + x;
            changed += frame[at] != input[at];
            // Bytes in the stride margin and below the visible height must be identical to the
            // input, with no tolerance. They skip the comparison with the reference.
            if (!isVisible(shape, textureRow, x, chromaRow)) {
                ASSERT_EQ(frame[at], input[at])
                    << "padding changed at row " << row << " byte " << x;
                continue;
            }
            // Frame and reference have different row lengths once the stride is padded: with
            // stride 602 and paddedRow 604, row 1 starts at 602 in `frame` and at 604 in the
            // reference.
            const size_t want = static_cast<size_t>(textureRow) * paddedRow + x;
            // The reference gives a range lo to hi for each byte; distance tells how far the
            // result lies from it. The ASSERT below stops at the first bad byte, as thousands of
            // further messages would add nothing.
            const int diff = expected.distance(want, frame[at]);
            worst = std::max(worst, diff);
            ASSERT_LE(diff, kPassTolerance)
                << "row " << row << " byte " << x << " input " << int(input[at]) << " got "
                << int(frame[at]) << " want " << int(expected.lo[want]) << " .. "
                << int(expected.hi[want]);
        }
    }
    // Guards the comparison itself: with a look close to identity, a frame the engine never
    // filtered could stay within the tolerance.
    EXPECT_GT(changed, frameBytes / 2) << "the look changes most bytes";
    RecordProperty("worst", worst);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, PackedFrameTest,
    testing::Values(
        FrameCase{"Nv21Aligned", NV21, 600, 400, 600, 400, 0, false, false, 0, 1.0f},
        FrameCase{"Nv12MarginTwoCropped", NV12, 598, 398, 602, 400, 0, false, false, 0, 1.0f},
        FrameCase{"Nv21ScanlinePadded", NV21, 600, 396, 608, 416, 0, false, false, 0, 0.6f},
        FrameCase{"Nv21AllPasses", NV21, 600, 400, 640, 416, -0.45f, true, true, 1, 1.0f},
        FrameCase{"Nv12AllPassesRotated", NV12, 592, 400, 592, 400, -0.45f, true, true, 2, 0.8f},
        FrameCase{"Nv21GrainOverlayRotationSeven", NV21, 320, 240, 320, 244, 0, true, true, 7,
                  1.0f},
        // A lightening vignette takes colours above 1 before the grain weighs their shadows,
        // whose mask raises 1 minus the luminance, now below 0, to the fourth power.
        FrameCase{"Nv12LighteningVignetteAndGrain", NV12, 320, 240, 320, 240, 0.8f, true, false, 3,
                  1.0f},
        // 10924 rows need 16386 texels; llvmpipe's 16384 limit folds two rows into one.
        FrameCase{"Nv21FoldedRows", NV21, 64, 10920, 64, 10924, 0, false, false, 0, 1.0f},
        FrameCase{"Nv12FoldedAllPasses", NV12, 64, 10920, 64, 10924, -0.45f, true, true, 3, 1.0f}),
    [](const testing::TestParamInfo<FrameCase>& info) { return info.param.name; });

struct GrainLevelCase {
    const char* name;
    INPUT_YUV_TYPE type;
    int width, height, scanline;
    int rotation;
};

class PackedGrainLevelTest : public PackedRoadTest,
                             public testing::WithParamInterface<GrainLevelCase> {};

// The grain's level of detail is the one GL derives from the grain coordinates of neighbouring
// texels, fixed for each row kind whatever an implementation's derivatives would give across a
// 2 x 2 block, and an effect frame in between (it samples the grain's level 0 alone) leaves it.
// Each of the grain's levels is flat, of a value of its own, so that every byte shows the
// fraction between the two levels it reads: a level off by a tenth moves bytes by several code
// values.
TEST_P(PackedGrainLevelTest, ReadsTheLevelOfItsRows) {
    const GrainLevelCase& c = GetParam();
    // Declared before the engine, hence destroyed after it: the engine runs on this context and
    // still needs it when it goes. The test itself also uploads to a texture of the engine, which
    // requires that context to be current here.
    TestContext context;
    ASSERT_TRUE(context.valid());
    KarvexRenderInternal engine;
    engine.init(false);
    engine.setStaticLUTPath(tables->path().c_str());
    engine.setYUVsize(c.width, c.height, c.width, c.scanline, c.type);
    std::vector<uint8_t> grain(static_cast<size_t>(kGrainEdge) * kGrainEdge * 4);
    // Hands the engine an all-zero grain image; the values that count are written over it by
    // uploadLevels, which must therefore come after select(0), and again after each later one.
    const auto select = [&](unsigned int flags) {
        engine.initFilterByStrID("look.bin", flags);
        engine.initGrain(grain.data(), c.rotation, 1.0f, 0.4f, 0, 0.3f);
        engine.setOrientation(static_cast<DEVICE_ORIENTATION>(c.rotation));
    };
    std::vector<std::vector<uint8_t>> levels;
    // Even levels hold the texel 40, 50, 20, 215 and odd ones 215, 225, 195, 40, so neighbouring
    // levels are 175 apart in each channel. A read at level 2.4 gives 40 + 0.4 x 175 = 110 in the
    // first channel, at 2.5 it gives 127.5.
    for (int level = 0, edge = kGrainEdge; edge >= 1; ++level, edge /= 2) {
        const uint8_t value = level % 2 == 0 ? 40 : 215;
        levels.push_back({value, static_cast<uint8_t>(value + 10), static_cast<uint8_t>(value - 20),
                          static_cast<uint8_t>(255 - value)});
    }
    const auto uploadLevels = [&] {
        glBindTexture(GL_TEXTURE_2D, engine.internals().state.grainTexture.id);
        for (int level = 0, edge = kGrainEdge; edge >= 1; ++level, edge /= 2) {
            std::vector<uint8_t> image(static_cast<size_t>(edge) * edge * 4);
            for (size_t i = 0; i < image.size(); ++i) {
                image[i] = levels[level][i % 4];
            }
            glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA, edge, edge, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         image.data());
        }
        glBindTexture(GL_TEXTURE_2D, 0);
    };

    const RgbPicture picture = tiledPicture(photo, c.width, c.height);
    const std::vector<uint8_t> input = makeFrame(picture, c.width, c.scanline, c.type, kPadding);
    select(0);
    uploadLevels();
    std::vector<uint8_t> first = input;
    LogRecorder::clear();
    engine.applyFilter(first.data(), c.type);
    // Fringing sends the frame down the effect road, whose grain pass binds the grain texture
    // with filtering of its own.
    select(4);
    std::vector<uint8_t> effect = input;
    engine.applyFilter(effect.data(), c.type);
    select(0);
    uploadLevels();
    std::vector<uint8_t> again = input;
    engine.applyFilter(again.data(), c.type);
    EXPECT_EQ(LogRecorder::countPrefix("GL error"), 0u);
    EXPECT_NE(effect, input) << "the effect frame is filtered";
    EXPECT_TRUE(again == first) << "the effect frame changed the packed grain";

    PackedTextures textures{{look.data(), kLutEdge * kLutEdge, kLutEdge}, {}, {}};
    // Each level is flat, so a 1 x 1 picture of its texel stands for the whole level; the index in
    // the list is the level number.
    for (const std::vector<uint8_t>& level : levels) {
        textures.grain.push_back({level.data(), 1, 1});
    }
    // The reference works on the rows the engine uploads: its chroma rows start after an even
    // number of texture rows.
    const RenderInternal& render = engine.internals();
    const int P = render.stride;
    const int S = render.scanline;
    const FrameShape shape{c.type, c.width, c.height, c.width, c.scanline};
    std::vector<uint8_t> padded = packedInput(input, shape, P, S, 2);
    padded.resize(static_cast<size_t>(P) * S * 3 / 2);
    const PackedBounds expected = packedReference(padded, P, S, c.type, render.state, textures);
    const int rows = c.scanline + (c.scanline + 1) / 2;
    for (int row = 0; row < rows; ++row) {
        // With scanline 321 and S 322, the first chroma row is row 321 of the frame and row 322 of
        // the texture, and there are 161 chroma rows.
        const int textureRow = row < c.scanline ? row : S + row - c.scanline;
        for (int x = 0; x < c.width; ++x) {
            if (!isVisible(shape, textureRow, x, S)) {
                continue;
            }
            const size_t at = static_cast<size_t>(row) * c.width + x;
            const size_t want = static_cast<size_t>(textureRow) * P + x;
            ASSERT_LE(expected.distance(want, first[at]), kPassTolerance)
                << "row " << row << " byte " << x << " input " << int(input[at]) << " got "
                << int(first[at]) << " want " << int(expected.lo[want]);
        }
    }
}

// Grain levels of the rows: turned wide frames read about 2.4 (Y rows) and 3.4 (chroma rows),
// upright ones 2 in both, turned tall ones about 3.4 in both.
INSTANTIATE_TEST_SUITE_P(
    Geometries, PackedGrainLevelTest,
    testing::Values(GrainLevelCase{"Nv21WideTurned", NV21, 640, 120, 120, 0},
                    GrainLevelCase{"Nv21WideUpright", NV21, 640, 120, 120, 1},
                    GrainLevelCase{"Nv12TallTurnedOddScanline", NV12, 120, 320, 321, 2}),
    [](const testing::TestParamInfo<GrainLevelCase>& info) { return info.param.name; });

// Strides on the four-byte grid are uploaded from and read back into the two buffers; others
// go through one padded buffer.
TEST_F(PackedRoadTest, TwoBufferFormMatchesOneBuffer) {
    KarvexRenderInternal engine;
    engine.init(true);
    engine.setStaticLUTPath(tables->path().c_str());
    // 320 is a multiple of 4; 330 is not and leaves a margin of 10 bytes beside the 320 visible
    // ones. One engine takes both, so the second pass also changes an existing geometry.
    for (const int stride : {320, 330}) {
        SCOPED_TRACE(stride);
        const int width = 320, height = 240, scanline = 244;
        engine.setYUVsize(width, height, stride, scanline, NV21);
        engine.initFilterByStrID("look.bin", 0);
        std::vector<uint8_t> one =
            makeFrame(cropPicture(photo, width, height), stride, scanline, NV21, kPadding);
        const size_t n = static_cast<size_t>(stride) * scanline;
        // Both forms must start from the same bytes, so the split copies are taken before `one` is
        // filtered in place.
        std::vector<uint8_t> y(one.begin(), one.begin() + n);
        std::vector<uint8_t> uv(one.begin() + n, one.end());
        const std::vector<uint8_t> input = one;
        engine.applyFilter(one.data(), NV21);
        engine.applyFilter(y.data(), uv.data(), NV21);
        // Without this check two frames that both came back unfiltered would count as a match.
        EXPECT_NE(one, input);
        EXPECT_TRUE(std::equal(y.begin(), y.end(), one.begin()));
        EXPECT_TRUE(std::equal(uv.begin(), uv.end(), one.begin() + n));
    }
}

TEST_F(PackedRoadTest, MarginLinesOnlyForStridesOffTheFourByteGrid) {
    KarvexRenderInternal engine;
    engine.init(true);
    engine.setStaticLUTPath(tables->path().c_str());
    engine.initFilterByStrID("look.bin", 0);
    // Sized for the larger stride, 1082 x 16 x 3 / 2 = 25968 bytes; the first frame, at stride
    // 1080, uses 25920 of them.
    std::vector<uint8_t> frame(1082 * 16 * 3 / 2, 128);
    engine.setYUVsize(1080, 16, 1080, 16, NV21);
    LogRecorder::clear();
    engine.applyFilter(frame.data(), NV21);
    EXPECT_EQ(LogRecorder::countPrefix("adjustInputByRightMarin"), 0u);
    engine.setYUVsize(1080, 16, 1082, 16, NV21);
    LogRecorder::clear();
    engine.applyFilter(frame.data(), NV21);
    EXPECT_TRUE(
        LogRecorder::contains("adjustInputByRightMarin, strideRightMargin = 2, newStride=1084 \n"));
    EXPECT_TRUE(LogRecorder::contains(
        "adjustOutputByRightMarin, strideRightMargin = 2, newStride=1084 \n"));
}

TEST_F(PackedRoadTest, FrameBeforeAnyGeometryComesBackUnchanged) {
    KarvexRenderInternal engine;
    engine.init(true);
    std::vector<uint8_t> frame(96, 33);
    engine.applyFilter(frame.data(), NV21);
    EXPECT_EQ(frame, std::vector<uint8_t>(96, 33));
}

TEST(PackedProgramTest, FailedProgramLeavesTheFrameUnchanged) {
    // An OpenGL ES 1 context has no shaders: the packed program cannot be built.
    TestContext context(1);
    ASSERT_TRUE(context.valid());
    KarvexRenderInternal engine;
    engine.init(false);
    EXPECT_EQ(engine.internals().renderer, nullptr);
    engine.setYUVsize(16, 8, 16, 8, NV12);
    // The specialised programs fail as well, and say so once however often the look is chosen.
    LogRecorder::clear();
    engine.initFilterByStrID("none.bin", 0);
    engine.initFilterByStrID("none.bin", 0);
    EXPECT_EQ(LogRecorder::countPrefix("The specialised packed programs for passes 0 failed to "
                                       "build; the general program draws these frames"),
              1u);
    std::vector<uint8_t> frame(16 * 12);
    // 7 has no common factor with 256, so all 192 bytes differ and swapped bytes show as well as
    // rewritten ones.
    for (size_t i = 0; i < frame.size(); ++i) {
        frame[i] = static_cast<uint8_t>(i * 7);
    }
    const std::vector<uint8_t> input = frame;
    LogRecorder::clear();
    engine.applyFilter(frame.data(), NV12);
    EXPECT_EQ(frame, input);
    EXPECT_TRUE(LogRecorder::contains(
        "applyFilter(): the packed filter program is not available; the frame is unchanged",
        KARVEX_LOG_ERROR));
}

// The reduced program maps (Y, U, V) through the table directly: an identity table leaves
// every byte, and a table that inverts Y inverts only the Y bytes.
TEST(PackedProgramTest, YuvLutProgramAppliesTheTableToSamples) {
    TestContext context;
    ASSERT_TRUE(context.valid());
    constexpr int n = 17;
    std::vector<uint8_t> table(n * n * n * 4);
    // The index puts r fastest, then g, then b: on the texture of n * n by n texels, entry (r, g,
    // b) sits in column g * 17 + r of row b. For r 1, g 2, b 3 that is index 902, column 35 of row
    // 3.
    for (int b = 0; b < n; ++b) {
        for (int g = 0; g < n; ++g) {
            for (int r = 0; r < n; ++r) {
                uint8_t* e = &table[((b * n + g) * n + r) * 4];
                // Linear in each axis, so interpolating between entries stays on the same straight
                // line: the result can be foretold for samples between the 17 grid points too.
                e[0] = toByte(1.0 - r / (n - 1.0));
                e[1] = toByte(g / (n - 1.0));
                e[2] = toByte(b / (n - 1.0));
                e[3] = 255;
            }
        }
    }
    KvRenderState state;
    GLuint textures[3];
    glGenTextures(3, textures);
    const int stride = 32, scanline = 8, wide = stride / 4, high = scanline * 3 / 2;
    std::vector<uint8_t> frame(stride * high);
    for (size_t i = 0; i < frame.size(); ++i) {
        frame[i] = static_cast<uint8_t>(i * 5 + 16);
    }
    // GL's default minification filter needs mipmaps, and a texture with level 0 alone would be
    // incomplete under it; hence the explicit GL_LINEAR. A null `data` gives storage without
    // contents, enough for the texture drawn into.
    auto setup = [](GLuint id, int w, int h, const void* data) {
        glBindTexture(GL_TEXTURE_2D, id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
    };
    setup(textures[0], wide, high, frame.data());
    setup(textures[1], n * n, n, table.data());
    setup(textures[2], wide, high, nullptr);
    state.yuv_texture = {static_cast<uint32_t>(wide), static_cast<uint32_t>(high), textures[0]};
    state.lut_texture = {n, n, textures[1]};
    state.size[0] = wide;
    state.size[1] = high;
    state.offset = scanline;
    state.lut_size = n;
    state.lookup_intensity = 1;
    state.yuv_type = 1;

    std::vector<StateParameter> parameters = packedLutParameters(state);
    std::unique_ptr<ShaderRender> runner(createRenderer(&state, s_vertex, s_yuv_lut, parameters));
    ASSERT_NE(runner, nullptr);
    EXPECT_TRUE(parameters.empty());
    GLuint fbo;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    // The output has a texture of its own, since GL leaves sampling the texture being drawn into
    // undefined.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[2], 0);
    glViewport(0, 0, wide, high);
    runner->render(false);
    std::vector<uint8_t> out(frame.size());
    glReadPixels(0, 0, wide, high, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    for (int row = 0; row < high; ++row) {
        for (int x = 0; x < stride; ++x) {
            const size_t i = row * stride + x;
            const bool isY = row < scanline;
            // Y 16 must come out as 239, while a chroma byte stays. One code value of slack covers
            // the rounding of the table's bytes and of the interpolation.
            const int want = isY ? 255 - frame[i] : frame[i];
            EXPECT_NEAR(out[i], want, 1) << "row " << row << " byte " << x;
        }
    }
    runner.reset();
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(3, textures);
}

} // namespace
