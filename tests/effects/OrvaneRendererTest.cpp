#include "effects/OrvaneRenderer.h"

#include "LogRecorder.h"
#include "TestContext.h"
#include "YuvReference.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace karvex::test;

namespace {

constexpr uint8_t kPadding = 0xA5;

// Counts the calls of the hook between groups of passes and forwards each to the hook that
// setOptimizationLevel chose.
class HookCountingRenderer : public OrvaneRenderer {
public:
    bool hookIs(void (OrvaneRenderer::*hook)()) const { return optimizeFunc == hook; }
    void countHooks() {
        chosen = optimizeFunc;
        optimizeFunc = static_cast<OptimizeFunc>(&HookCountingRenderer::countingHook);
    }
    int calls = 0;

private:
    void countingHook() {
        ++calls;
        (this->*chosen)();
    }
    OptimizeFunc chosen = nullptr;
};

struct Geometry {
    int width, height, stride, scanline;
};

RgbPicture flatPicture(int width, int height, uint8_t grey) {
    return {width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3, grey)};
}

// Red ramps along x and green along y, so every turn and flip shows; a linear image stays
// linear under the linear filter, so turning back and forth costs only rounding.
RgbPicture rampPicture(int width, int height) {
    RgbPicture picture{width, height,
                       std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &picture.pixels[(static_cast<size_t>(y) * width + x) * 3];
            p[0] = static_cast<uint8_t>(30 + x * 190 / (width - 1));
            p[1] = static_cast<uint8_t>(40 + y * 170 / (height - 1));
            p[2] = 120;
        }
    }
    return picture;
}

class OrvaneRendererTest : public testing::Test {
protected:
    static void SetUpTestSuite() { context = std::make_unique<TestContext>(); }
    static void TearDownTestSuite() { context.reset(); }
    void SetUp() override {
        ASSERT_TRUE(context->valid());
        context->makeCurrent();
        LogRecorder::clear();
    }

    // One effect frame in place, with the renderer's programs built.
    static void renderFrame(OrvaneRenderer& renderer, KvRenderState& state,
                            std::vector<uint8_t>& frame, const Geometry& g, INPUT_YUV_TYPE type) {
        renderer.setInputYuvDataSize(g.width, g.stride, g.height, g.scanline);
        renderer.setInputYuvData(frame.data(), type);
        renderer.render(&state, frame.data());
    }

    // The frame after the upload and the read-back alone.
    static std::vector<uint8_t> roundTrip(std::vector<uint8_t> frame, const Geometry& g,
                                          INPUT_YUV_TYPE type) {
        YuvIORenderer io;
        io.makeOnTheFlyResource();
        io.setInputYuvDataSize(g.width, g.stride, g.height, g.scanline);
        io.setInputYuvData(frame.data(), type);
        io.loadToGPU();
        io.unloadFromGPU();
        io.copyToYuvData(frame.data());
        return frame;
    }

    inline static std::unique_ptr<TestContext> context;
};

TEST_F(OrvaneRendererTest, WithEveryPassOffOnlyTheConversionTouchesTheFrame) {
    const Geometry g{200, 120, 224, 128};
    const RgbPicture photo = cropPicture(loadSample("chelsea.png"), g.width, g.height);
    const std::vector<uint8_t> original = makeFrame(photo, g.stride, g.scanline, NV12, kPadding);
    const std::vector<uint8_t> expected = roundTrip(original, g, NV12);
    ASSERT_NE(expected, original);

    OrvaneRenderer renderer;
    renderer.makeOnTheFlyResource();
    KvRenderState state; // every switch of a default record is off
    std::vector<uint8_t> frame = original;
    renderFrame(renderer, state, frame, g, NV12);
    EXPECT_EQ(frame, expected);

    // The same frame in two buffers.
    const size_t ySize = static_cast<size_t>(g.stride) * g.scanline;
    std::vector<uint8_t> y(original.begin(), original.begin() + ySize);
    std::vector<uint8_t> uv(original.begin() + ySize, original.end());
    renderer.setInputYuvData(y.data(), uv.data(), NV12);
    renderer.render(&state, y.data(), uv.data());
    EXPECT_TRUE(std::equal(y.begin(), y.end(), expected.begin()));
    EXPECT_TRUE(std::equal(uv.begin(), uv.end(), expected.begin() + ySize));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Each copy adds 8 code values to red, green and blue, which is 8 on Y of a grey frame.
const char s_brighteningCopy[] = R"SHADER(precision highp float;
uniform sampler2D texture;
varying vec4 coord;
void main() {
    vec4 color = texture2D(texture, coord.xy);
    gl_FragColor = vec4(color.rgb + 8.0 / 255.0, color.a);
}
)SHADER";

TEST_F(OrvaneRendererTest, CopyPassesRunOnlyAroundTheSprites) {
    const struct {
        bool zorbel;
        int rotation;
        int copies;
    } cases[] = {{false, 0, 0}, {false, 2, 0}, {true, 0, 1}, {true, 1, 3},
                 {true, 2, 3},  {true, 3, 3},  {true, 7, 3}};
    const Geometry g{32, 16, 32, 16};
    const std::vector<uint8_t> grey =
        makeFrame(flatPicture(g.width, g.height, 100), g.stride, g.scanline, NV21, kPadding);
    ASSERT_EQ(grey[0], 100);

    OrvaneRenderer renderer;
    renderer.makeOnTheFlyResource();
    ASSERT_TRUE(renderer.addShader(karvex::COPY, Shader::Make(s_brighteningCopy)));
    for (const auto& c : cases) {
        KvRenderState state;
        state.zorbelEnabled = c.zorbel;
        state.globalScreenRotation = c.rotation;
        std::vector<uint8_t> frame = grey;
        renderFrame(renderer, state, frame, g, NV21);
        EXPECT_NEAR(frame[5 * g.stride + 7], 100 + 8 * c.copies, 1)
            << "zorbel " << c.zorbel << " rotation " << c.rotation;
    }
}

// Blackens the bottom-left quarter (in each direction) of whatever it draws, so the frame
// shows in which orientation each copy drew it.
const char s_markingCopy[] = R"SHADER(precision highp float;
uniform sampler2D texture;
varying vec4 coord;
void main() {
    bool corner = gl_FragCoord.x < 24.0 && gl_FragCoord.y < 16.0;
    gl_FragColor = corner ? vec4(0.0, 0.0, 0.0, 1.0) : texture2D(texture, coord.xy);
}
)SHADER";

enum Corner { kBottomLeft = 1, kBottomRight = 2, kTopLeft = 4, kTopRight = 8 };

TEST_F(OrvaneRendererTest, SpriteBlockTurnsTheFrameAndBackIntoBufferOrientation) {
    // Row 0 of the buffer is the bottom of the GL image. The exit copy marks the bottom left;
    // the entry copy's mark, made in the turned frame, lands where turning back takes it.
    const struct {
        int rotation;
        unsigned corners;
    } cases[] = {{0, kBottomLeft},
                 {1, kBottomLeft | kBottomRight},
                 {2, kBottomLeft | kTopRight},
                 {3, kBottomLeft | kTopLeft},
                 {7, kBottomLeft}};
    const Geometry g{96, 64, 96, 64};
    const int qw = g.width / 4, qh = g.height / 4;
    const std::vector<uint8_t> original =
        makeFrame(rampPicture(g.width, g.height), g.stride, g.scanline, NV21, kPadding);
    const std::vector<uint8_t> expected = roundTrip(original, g, NV21);

    OrvaneRenderer renderer;
    renderer.makeOnTheFlyResource();
    ASSERT_TRUE(renderer.addShader(karvex::COPY, Shader::Make(s_markingCopy)));
    for (const auto& c : cases) {
        KvRenderState state;
        state.zorbelEnabled = true;
        state.globalScreenRotation = c.rotation;
        std::vector<uint8_t> frame = original;
        renderFrame(renderer, state, frame, g, NV21);

        auto cornerOf = [&](int x, int y, int margin) -> unsigned {
            const bool left = x < qw + margin, right = x >= g.width - qw - margin;
            const bool bottom = y < qh + margin, top = y >= g.height - qh - margin;
            return (left && bottom ? kBottomLeft : 0) | (right && bottom ? kBottomRight : 0) |
                   (left && top ? kTopLeft : 0) | (right && top ? kTopRight : 0);
        };
        int worst = 0, brightestMark = 0;
        for (int y = 0; y < g.height; ++y) {
            for (int x = 0; x < g.width; ++x) {
                const int at = y * g.stride + x;
                if ((cornerOf(x, y, -2) & c.corners) != 0) {
                    brightestMark = std::max(brightestMark, static_cast<int>(frame[at]));
                } else if ((cornerOf(x, y, 2) & c.corners) == 0) {
                    worst = std::max(worst, std::abs(frame[at] - expected[at]));
                }
            }
        }
        EXPECT_LE(brightestMark, 1) << "rotation " << c.rotation;
        EXPECT_LE(worst, 3) << "rotation " << c.rotation;
    }
}

TEST_F(OrvaneRendererTest, MtkHookWaitsThreeTimesAFrameAndFiveWithTheSprites) {
    HookCountingRenderer renderer;
    EXPECT_TRUE(renderer.hookIs(&OrvaneRenderer::optimize_normal));
    renderer.setOptimizationLevel(OPTIMIZATION_MTK);
    renderer.setOptimizationLevel(OPTIMIZATION_MTK);
    EXPECT_EQ(LogRecorder::count("Optimization for MTK : ON"), 2u);
    EXPECT_TRUE(renderer.hookIs(&OrvaneRenderer::optimize_mtk));

    renderer.makeOnTheFlyResource();
    renderer.countHooks();
    const Geometry g{32, 16, 32, 16};
    std::vector<uint8_t> frame =
        makeFrame(flatPicture(g.width, g.height, 90), g.stride, g.scanline, NV21, kPadding);
    KvRenderState state;
    renderFrame(renderer, state, frame, g, NV21);
    EXPECT_EQ(renderer.calls, 3);
    state.zorbelEnabled = true;
    state.globalScreenRotation = 1;
    renderFrame(renderer, state, frame, g, NV21);
    EXPECT_EQ(renderer.calls, 3 + 5);

    LogRecorder::clear();
    for (int level : {0, 5}) {
        renderer.setOptimizationLevel(OPTIMIZATION_MTK);
        renderer.setOptimizationLevel(static_cast<OPTIMIZATION_LEVEL>(level));
        EXPECT_TRUE(renderer.hookIs(&OrvaneRenderer::optimize_normal)) << level;
    }
    EXPECT_EQ(LogRecorder::count("Optimization for MTK : ON"), 2u);
}

TEST_F(OrvaneRendererTest, ProgramsAreCompiledOncePerSlot) {
    auto livePrograms = [] {
        int count = 0;
        for (GLuint name = 1; name < 4096; ++name) {
            count += glIsProgram(name) ? 1 : 0;
        }
        return count;
    };
    const int before = livePrograms();
    OrvaneRenderer renderer;
    renderer.makeOnTheFlyResource();
    std::vector<std::shared_ptr<Shader>> first;
    int filled = 0;
    for (int slot = karvex::YUV_TO_RGB; slot <= karvex::COPY; ++slot) {
        const std::string line = "getShader(" + std::to_string(slot) + ") -> nullptr";
        const size_t logged = LogRecorder::count(line);
        first.push_back(renderer.getShader(static_cast<karvex::ShaderNames>(slot)));
        if (first.back()) {
            ++filled;
            EXPECT_EQ(logged, 1u) << slot;
        }
    }
    EXPECT_TRUE(first[karvex::YUV_TO_RGB] && first[karvex::RGB_TO_YUV] && first[karvex::COPY]);
    EXPECT_EQ(livePrograms(), before + filled);

    LogRecorder::clear();
    renderer.makeOnTheFlyResource();
    renderer.loadZorbelResource();
    EXPECT_EQ(LogRecorder::countPrefix("getShader("), 0u);
    EXPECT_EQ(livePrograms(), before + filled);
    for (int slot = karvex::YUV_TO_RGB; slot <= karvex::COPY; ++slot) {
        if (first[slot]) {
            EXPECT_EQ(renderer.getShader(static_cast<karvex::ShaderNames>(slot)), first[slot]);
        }
    }
}

TEST_F(OrvaneRendererTest, FramesWithoutStateSizeOrProgramsComeBackUnchanged) {
    const Geometry g{32, 16, 32, 16};
    const std::vector<uint8_t> original =
        makeFrame(rampPicture(g.width, g.height), g.stride, g.scanline, NV21, kPadding);
    std::vector<uint8_t> frame = original;
    KvRenderState state;

    OrvaneRenderer renderer;
    renderer.makeOnTheFlyResource();
    renderer.render(&state, frame.data()); // no geometry yet
    renderer.setInputYuvDataSize(g.width, g.stride, g.height, g.scanline);
    renderer.setInputYuvData(frame.data(), NV21);
    renderer.render(nullptr, frame.data());
    renderer.render(&state, nullptr);
    renderer.render(&state, frame.data(), nullptr);
    EXPECT_EQ(frame, original);

    // Without a COPY program the sprite block skips its copies and the frame goes on.
    OrvaneRenderer unbuilt;
    state.zorbelEnabled = true;
    state.globalScreenRotation = 2;
    renderFrame(unbuilt, state, frame, g, NV21);
    EXPECT_EQ(frame, original);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
