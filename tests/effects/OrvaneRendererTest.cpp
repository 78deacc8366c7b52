#include "effects/OrvaneRenderer.h"

#include "FrameGeometry.h"
#include "GLTestSupport.h"
#include "LogRecorder.h"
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

// Records, at every call of the hook between groups of passes, the image the ring's current
// texture holds, and forwards the call to the hook that setOptimizationLevel chose. Inside the
// sprite block the first record is taken before the sprites; the last three are those of
// the steps after the block, so the fourth from last follows the sprites.
class HookRecordingRenderer : public OrvaneRenderer {
public:
    struct Record {
        GLuint texture;
        std::vector<uint8_t> rgba;
    };

    bool hookIs(void (OrvaneRenderer::*hook)()) const { return optimizeFunc == hook; }
    void recordHooks() {
        chosen = optimizeFunc;
        optimizeFunc = static_cast<OptimizeFunc>(&HookRecordingRenderer::recordingHook);
    }
    std::vector<Record> records;

private:
    void recordingHook() {
        const Texture current = getCycleTextures()->current();
        Record record{current.id, std::vector<uint8_t>(size_t(current.width) * current.height * 4)};
        GLint previous = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, current.id, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, GLsizei(current.width), GLsizei(current.height), GL_RGBA,
                     GL_UNSIGNED_BYTE, record.rgba.data());
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
        glDeleteFramebuffers(1, &fbo);
        records.push_back(std::move(record));
        (this->*chosen)();
    }
    OptimizeFunc chosen = nullptr;
};

// Fills every texture the passes draw into with noise between frames.
class SoilingRenderer : public OrvaneRenderer {
public:
    void soil() {
        for (Texture* texture :
             {&ringTextures[0], &ringTextures[1], &blurRingTextures[0], &blurRingTextures[1]}) {
            std::vector<uint8_t> noise(static_cast<size_t>(texture->width) * texture->height * 4);
            for (size_t i = 0; i < noise.size(); ++i) {
                noise[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
            }
            glBindTexture(GL_TEXTURE_2D, texture->id);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(texture->width),
                            GLsizei(texture->height), GL_RGBA, GL_UNSIGNED_BYTE, noise.data());
        }
        glBindTexture(GL_TEXTURE_2D, 0);
    }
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

class OrvaneRendererTest : public GLTest {
protected:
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

// The most common value of one channel.
int modeOf(const std::vector<uint8_t>& rgba, int channel) {
    int counts[256] = {};
    for (size_t i = channel; i < rgba.size(); i += 4) {
        ++counts[rgba[i]];
    }
    return static_cast<int>(std::max_element(counts, counts + 256) - counts);
}

// Each copy adds 8 code values to red, green and blue.
const char s_brighteningCopy[] = R"SHADER(precision highp float;
uniform sampler2D texture;
varying vec4 coord;
void main() {
    vec4 color = texture2D(texture, coord.xy);
    gl_FragColor = vec4(color.rgb + 8.0 / 255.0, color.a);
}
)SHADER";

// Targets are invalidated, not cleared, before draws that write all of them: a frame does not
// depend on what they held.
TEST_F(OrvaneRendererTest, FramesDoNotDependOnWhatTheTargetsHeld) {
    const Geometry g{96, 64, 96, 64};
    const RgbPicture photo = loadSample("coffee.png");
    ASSERT_GT(photo.width, 0);
    const std::vector<uint8_t> input =
        makeFrame(cropPicture(photo, g.width, g.height), g.stride, g.scanline, NV21, kPadding);
    for (const bool effects : {false, true}) {
        SCOPED_TRACE(effects ? "bloom, glitch and fringing" : "no pass");
        KvRenderState state;
        if (effects) {
            state.bloomThreshold = 0.5f;
            state.glitchEnabled = true;
            state.fringing = 0.16f;
        }
        SoilingRenderer renderer;
        renderer.makeOnTheFlyResource();
        renderer.setGlitchSeed(0xA0303); // ten blocks, the same in both frames
        std::vector<uint8_t> clean = input;
        renderFrame(renderer, state, clean, g, NV21);
        renderer.soil();
        std::vector<uint8_t> soiled = input;
        renderFrame(renderer, state, soiled, g, NV21);
        EXPECT_TRUE(clean == soiled);
        if (effects) {
            EXPECT_TRUE(clean != roundTrip(input, g, NV21)) << "the passes change the frame";
        }
    }
}

// The draws of the copy program: a turned frame is turned before the sprites and back after
// them; the unturned frame reaches the other ring texture without a draw.
TEST_F(OrvaneRendererTest, CopiesAndMtkWaitsRunAroundTheSprites) {
    const struct {
        bool zorbel;
        int rotation;
        int copiesBefore, copiesAfter;
    } cases[] = {{false, 0, 0, 0}, {false, 2, 0, 0}, {true, 0, 0, 0}, {true, 1, 1, 1},
                 {true, 2, 1, 1},  {true, 3, 1, 1},  {true, 7, 1, 1}};
    const Geometry g{32, 16, 32, 16};
    const std::vector<uint8_t> grey =
        makeFrame(flatPicture(g.width, g.height, 100), g.stride, g.scanline, NV21, kPadding);

    HookRecordingRenderer renderer;
    renderer.setOptimizationLevel(OPTIMIZATION_MTK);
    renderer.makeOnTheFlyResource();
    ASSERT_TRUE(renderer.addShader(karvex::COPY, Shader::Make(s_brighteningCopy)));
    renderer.recordHooks();
    int loaded = -1;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "zorbel " << c.zorbel << " rotation " << c.rotation);
        KvRenderState state;
        state.zorbelEnabled = c.zorbel;
        state.globalScreenRotation = c.rotation;
        std::vector<uint8_t> frame = grey;
        renderer.records.clear();
        renderFrame(renderer, state, frame, g, NV21);
        const auto& records = renderer.records;
        if (!c.zorbel) {
            ASSERT_EQ(records.size(), 3u);
            loaded = loaded < 0 ? modeOf(records[0].rgba, 0) : loaded;
            EXPECT_EQ(modeOf(records[0].rgba, 0), loaded);
            continue;
        }
        // Five calls of the chain, and one of the sprite pass when it drew (it then advanced
        // the ring between the two calls around it).
        ASSERT_GE(records.size(), 5u);
        const size_t n = records.size();
        const bool spritesDrawn = records[n - 4].texture != records[0].texture;
        EXPECT_EQ(n, 5u + (spritesDrawn ? 1 : 0));
        EXPECT_EQ(modeOf(records[0].rgba, 0) - loaded, 8 * c.copiesBefore);
        EXPECT_EQ(modeOf(records[n - 3].rgba, 0) - modeOf(records[n - 4].rgba, 0),
                  8 * c.copiesAfter);
    }
}

// Where a quarter turn of an n x n image takes the pixel it shows at (x, y) from.
using Turn = void (*)(int n, int x, int y, int& sx, int& sy);
void noTurn(int, int x, int y, int& sx, int& sy) {
    sx = x;
    sy = y;
}
void turn90(int n, int x, int y, int& sx, int& sy) {
    sx = n - 1 - y;
    sy = x;
}
void turn180(int n, int x, int y, int& sx, int& sy) {
    sx = n - 1 - x;
    sy = n - 1 - y;
}
void turn270(int n, int x, int y, int& sx, int& sy) {
    sx = y;
    sy = n - 1 - x;
}

TEST_F(OrvaneRendererTest, SpriteBlockTurnsTheFrameAndBackIntoBufferOrientation) {
    // On a square frame quarter turns move texel centres onto texel centres, so every copy is
    // exact.
    const struct {
        int rotation;
        Turn entry, exit;
    } cases[] = {{0, noTurn, noTurn},
                 {1, turn90, turn270},
                 {2, turn180, turn180},
                 {3, turn270, turn90},
                 {7, noTurn, noTurn}};
    const int n = 64;
    const Geometry g{n, n, n, n};
    const std::vector<uint8_t> original =
        makeFrame(rampPicture(n, n), g.stride, g.scanline, NV21, kPadding);

    HookRecordingRenderer renderer;
    renderer.makeOnTheFlyResource();
    renderer.recordHooks();
    KvRenderState state;
    std::vector<uint8_t> frame = original;
    renderFrame(renderer, state, frame, g, NV21);
    ASSERT_EQ(renderer.records.size(), 3u);
    const std::vector<uint8_t> loaded = renderer.records[0].rgba;

    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "rotation " << c.rotation);
        state.zorbelEnabled = true;
        state.globalScreenRotation = c.rotation;
        frame = original;
        renderer.records.clear();
        renderFrame(renderer, state, frame, g, NV21);
        const auto& records = renderer.records;
        ASSERT_GE(records.size(), 5u);
        const std::vector<uint8_t>& turned = records[0].rgba;
        const std::vector<uint8_t>& sprites = records[records.size() - 4].rgba;
        const std::vector<uint8_t>& back = records[records.size() - 3].rgba;
        int entryErrors = 0, exitErrors = 0, orientationErrors = 0;
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                const size_t at = (size_t(y) * n + x) * 4;
                int sx, sy;
                c.entry(n, x, y, sx, sy);
                entryErrors +=
                    !std::equal(&turned[at], &turned[at] + 4, &loaded[(size_t(sy) * n + sx) * 4]);
                c.exit(n, x, y, sx, sy);
                const size_t from = (size_t(sy) * n + sx) * 4;
                exitErrors += !std::equal(&back[at], &back[at] + 4, &sprites[from]);
                // Away from the sprites the frame is back where it was.
                if (std::equal(&sprites[from], &sprites[from] + 4, &turned[from])) {
                    orientationErrors += !std::equal(&back[at], &back[at] + 4, &loaded[at]);
                }
            }
        }
        EXPECT_EQ(entryErrors, 0);
        EXPECT_EQ(exitErrors, 0);
        EXPECT_EQ(orientationErrors, 0);
    }
}

TEST_F(OrvaneRendererTest, OptimizationLevelChoosesTheHook) {
    HookRecordingRenderer renderer;
    EXPECT_TRUE(renderer.hookIs(&OrvaneRenderer::optimize_normal));
    renderer.setOptimizationLevel(OPTIMIZATION_MTK);
    renderer.setOptimizationLevel(OPTIMIZATION_MTK);
    EXPECT_EQ(LogRecorder::count("Optimization for MTK : ON"), 2u);
    EXPECT_TRUE(renderer.hookIs(&OrvaneRenderer::optimize_mtk));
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
