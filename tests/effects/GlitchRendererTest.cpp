#include "effects/GlitchRenderer.h"

#include "GLTestSupport.h"
#include "Tolerance.h"
#include "YuvReference.h"
#include "effects/GlitchTables.h"
#include "effects/OrvaneRenderer.h"
#include "engine/KarvexRenderInternal.h"

#include "KarvexRender.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace karvex::test;

namespace {

constexpr uint8_t kPadding = 0x5A;

int seedOf(int rectFrame, int rectStart, int offsetFrame, int offsetStart, int count) {
    return rectFrame | rectStart << 4 | offsetFrame << 8 | offsetStart << 12 | count << 16;
}

int countOf(int seed) {
    return (seed >> 16) & 0xF;
}

// Opens the renderer's configuration and tables to the tests.
class OpenGlitchRenderer : public GlitchRenderer {
public:
    using GlitchRenderer::_getGlitchCount;
    using GlitchRenderer::_loadGlitchParameters;
    int fields[4] = {};
    const int* configuration() {
        const int values[4] = {rectFrame, rectStart, offsetFrame, offsetStart};
        std::copy(values, values + 4, fields);
        return fields;
    }
    int framesSinceDraw() const { return frameCounter; }
    bool holds(const float (*expectedRects)[64], const float (*expectedOffsets)[32]) const {
        return std::memcmp(rects, expectedRects, sizeof(rects)) == 0 &&
               std::memcmp(offsets, expectedOffsets, sizeof(offsets)) == 0;
    }
};

TEST(GlitchRendererSeedTest, SeedsNameTheConfigurationAndOthersSelectRandomMode) {
    OpenGlitchRenderer renderer;
    // A fresh renderer: every field 0 and one block.
    EXPECT_EQ(renderer.getGlitchSeed(), 0x10000);

    renderer.setGlitchSeed(0x1A5F3);
    const int* fields = renderer.configuration();
    EXPECT_EQ(fields[0], 3);  // rectFrame
    EXPECT_EQ(fields[1], 15); // rectStart
    EXPECT_EQ(fields[2], 5);  // offsetFrame
    EXPECT_EQ(fields[3], 10); // offsetStart
    EXPECT_EQ(renderer._getGlitchCount(), 1);
    EXPECT_EQ(renderer.getGlitchSeed(), 0x1A5F3);

    // The bits above the count are kept as given; the count may be up to 15.
    renderer.setGlitchSeed(0x7FFFB6A4);
    EXPECT_EQ(renderer.getGlitchSeed(), 0x7FFFB6A4);
    EXPECT_EQ(renderer._getGlitchCount(), 15);
    EXPECT_EQ(renderer.configuration()[1], 10);

    // A zero count, a negative seed and 0 return to random mode with the last configuration
    // and the random block count.
    renderer.setGlitchSeed(0x1A5F3);
    const int randomModeSeeds[] = {0x0A5F3, -5, static_cast<int>(0x8001A5F3u), 0};
    for (int seed : randomModeSeeds) {
        renderer.setGlitchSeed(seed);
        EXPECT_EQ(renderer.getGlitchSeed(), 0x1A5F3) << seed;
        EXPECT_EQ(renderer._getGlitchCount(), 1) << seed;
    }
}

// A frame time shows one configuration for each 100 ms of the time, rounded to the nearest
// millisecond; every fourth has ten blocks, as in random mode.
TEST(GlitchRendererSeedTest, FrameTimesShowTheSeedOfTheirPeriod) {
    EXPECT_EQ(GlitchRenderer::seedAtTime(-1), 0);
    for (int period = 0; period < 12; ++period) {
        const long long start = period * 100000LL;
        const int seed = GlitchRenderer::seedAtTime(start);
        EXPECT_GT(seed, 0);
        EXPECT_EQ(countOf(seed), period % 4 == 3 ? 10 : 1) << "period " << period;
        EXPECT_EQ(seed >> 20, 0) << "period " << period;
        EXPECT_EQ(GlitchRenderer::seedAtTime(start + 99499), seed) << "period " << period;
        EXPECT_NE(GlitchRenderer::seedAtTime(start + 99500) & 0xFFFF, seed & 0xFFFF)
            << "period " << period;
        if (period > 0) {
            EXPECT_EQ(GlitchRenderer::seedAtTime(start - 500), seed) << "period " << period;
        }
    }

    OpenGlitchRenderer renderer;
    const int shown = GlitchRenderer::seedAtTime(350000);
    renderer.setFrameTime(350000);
    EXPECT_EQ(renderer.getGlitchSeed(), shown);
    EXPECT_EQ(renderer._getGlitchCount(), 10);
    // A seed wins; without it the time rules again, and without a time the random course.
    renderer.setGlitchSeed(0x1A5F3);
    EXPECT_EQ(renderer.getGlitchSeed(), 0x1A5F3);
    EXPECT_EQ(renderer._getGlitchCount(), 1);
    renderer.setGlitchSeed(0);
    EXPECT_EQ(renderer.getGlitchSeed(), shown);
    renderer.setFrameTime(-1);
    EXPECT_EQ(renderer.getGlitchSeed(), 0x1A5F3);
}

TEST(GlitchRendererSeedTest, CycleCounterAnswersTrueOnEveryPeriodPlusOneTick) {
    struct Case {
        unsigned period;
        const char* pattern;
    };
    const Case cases[] = {{3, "FFFTFFFTFFFT"}, {1, "FTFTFT"}, {0, "FTFTFT"}};
    for (const Case& c : cases) {
        GlitchRenderer::CycleCounter counter(c.period);
        std::string ticks;
        for (size_t i = 0; i < std::strlen(c.pattern); ++i) {
            ticks += counter.tick() ? 'T' : 'F';
        }
        EXPECT_EQ(ticks, c.pattern) << "period " << c.period;
    }
}

// A photo region with detail in every direction, as a one-buffer NV21 frame.
std::vector<uint8_t> photoFrame(int width, int height, int stride, int scanline) {
    const RgbPicture photo = loadSample("chelsea.png");
    RgbPicture region{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y) {
        const int sy = (120 + y * 2) % photo.height;
        for (int x = 0; x < width; ++x) {
            std::copy_n(photo.at((150 + x * 2) % photo.width, sy), 3,
                        &region.pixels[(static_cast<size_t>(y) * width + x) * 3]);
        }
    }
    return makeFrame(region, stride, scanline, NV21, kPadding);
}

size_t errorLines() {
    size_t count = 0;
    for (const LogLine& line : LogRecorder::lines()) {
        count += line.priority >= KARVEX_LOG_ERROR ? 1 : 0;
    }
    return count;
}

class GlitchRendererTest : public GLTest {
protected:
    // Stages the frame and brings it onto the GPU; the RGB image is then current().
    static void loadFrame(GlitchRenderer& renderer, const std::vector<uint8_t>& frame, int width,
                          int height) {
        renderer.setInputYuvDataSize(width, width, height, height);
        renderer.setInputYuvData(frame.data(), NV21);
        renderer.loadToGPU();
    }
};

TEST_F(GlitchRendererTest, RandomModeDrawsEveryThirdFrameWithTenBlocksEveryFourthTime) {
    const int w = 64, h = 48;
    const std::vector<uint8_t> frame = photoFrame(w, h, w, h);
    OpenGlitchRenderer renderer;
    renderer.makeOnTheFlyResource();
    KvRenderState state;
    state.glitchEnabled = true;
    renderer.reloadGlitchData(&state);

    std::vector<int> seeds;
    for (int i = 0; i < 24; ++i) {
        loadFrame(renderer, frame, w, h);
        renderer.applyGlitch(&state);
        seeds.push_back(renderer.getGlitchSeed());
    }
    for (int i = 0; i < 24; ++i) {
        const int frameNumber = i + 1;
        const bool manyBlocks = (frameNumber >= 10 && frameNumber <= 12) || frameNumber >= 22;
        EXPECT_EQ(countOf(seeds[i]), manyBlocks ? 10 : 1) << "frame " << frameNumber;
        // A configuration lasts three frames.
        EXPECT_EQ(seeds[i], seeds[i - i % 3]) << "frame " << frameNumber;
    }
    EXPECT_EQ(renderer.framesSinceDraw(), 0);

    // A seed holds its configuration on every frame and leaves the random course where it
    // was; back in random mode the seed's configuration is shown until the next draw.
    loadFrame(renderer, frame, w, h);
    renderer.applyGlitch(&state);
    ASSERT_EQ(renderer.framesSinceDraw(), 1);
    const int shownCount = countOf(renderer.getGlitchSeed());
    renderer.setGlitchSeed(0x1A5F3);
    for (int i = 0; i < 5; ++i) {
        loadFrame(renderer, frame, w, h);
        renderer.applyGlitch(&state);
        EXPECT_EQ(renderer.getGlitchSeed(), 0x1A5F3);
    }
    EXPECT_EQ(renderer.framesSinceDraw(), 1);
    renderer.setGlitchSeed(0);
    for (int i = 0; i < 2; ++i) {
        loadFrame(renderer, frame, w, h);
        renderer.applyGlitch(&state);
        EXPECT_EQ(renderer.getGlitchSeed(), 0xA5F3 | shownCount << 16);
    }
    EXPECT_EQ(renderer.framesSinceDraw(), 0);

    // With the switch off nothing is drawn and no counter moves.
    state.glitchEnabled = false;
    renderer.applyGlitch(&state);
    renderer.applyGlitch(nullptr);
    EXPECT_EQ(renderer.framesSinceDraw(), 0);
}

TEST_F(GlitchRendererTest, FrameShapeAndFilterChooseTheTables) {
    struct Case {
        int width, height;
        bool zorbel;
        const float (*rects)[64];
        const float (*offsets)[32];
    };
    const Case cases[] = {
        {1280, 720, false, glitch::sk_landscape_rects, glitch::sk_landscape_offsets},
        {720, 1280, false, glitch::sk_portrait_rects, glitch::sk_portrait_offsets},
        {96, 96, false, glitch::sk_portrait_rects, glitch::sk_portrait_offsets},
        {1280, 720, true, zorbel::sk_landscape_rects, zorbel::sk_landscape_offsets},
        {720, 1280, true, zorbel::sk_portrait_rects, zorbel::sk_portrait_offsets},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " zorbel " << c.zorbel);
        OpenGlitchRenderer renderer;
        renderer.makeOnTheFlyResource();
        KvRenderState state;
        state.glitchEnabled = true;
        state.zorbelEnabled = c.zorbel;
        // As the filter catalogue does when it selects the filter.
        renderer.reloadGlitchData(&state);
        renderer.setInputYuvDataSize(c.width, c.width, c.height, c.height);
        renderer.loadToGPU();
        renderer.applyGlitch(&state);
        EXPECT_TRUE(renderer.holds(c.rects, c.offsets));
    }

    // Every later change of shape loads the tables again.
    OpenGlitchRenderer renderer;
    renderer.makeOnTheFlyResource();
    KvRenderState state;
    state.glitchEnabled = true;
    const int shapes[][2] = {{160, 90}, {96, 96}, {160, 90}, {90, 160}};
    for (const auto& shape : shapes) {
        renderer.setInputYuvDataSize(shape[0], shape[0], shape[1], shape[1]);
        renderer.loadToGPU();
        renderer.applyGlitch(&state);
        const bool landscape = shape[0] > shape[1];
        EXPECT_TRUE(
            renderer.holds(landscape ? glitch::sk_landscape_rects : glitch::sk_portrait_rects,
                           landscape ? glitch::sk_landscape_offsets : glitch::sk_portrait_offsets));
    }
}

struct Block {
    float rect[4]; // left, top, right, bottom
    float offset[2];
};

// The texel value of channel c at texture coordinate (u, v) under the linear filter with
// clamping to the edge, from RGBA texels with row 0 at v = 0.
double sampleLinear(const std::vector<unsigned char>& texels, int w, int h, double u, double v,
                    int c) {
    const double x = u * w - 0.5;
    const double y = v * h - 0.5;
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0;
    const double fy = y - y0;
    auto at = [&](int xi, int yi) {
        xi = std::clamp(xi, 0, w - 1);
        yi = std::clamp(yi, 0, h - 1);
        return static_cast<double>(texels[(static_cast<size_t>(yi) * w + xi) * 4 + c]);
    };
    return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
           (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
}

bool inside(const float r[4], double x, double y) {
    return r[0] <= x && x <= r[2] && r[3] <= y && y <= r[1];
}

// The pass on the CPU: outside the forbidden zone, the first of the active blocks that holds
// a pixel gives it the rgb of its displaced position.
std::vector<unsigned char> referenceGlitch(const std::vector<unsigned char>& input, int w, int h,
                                           const std::vector<Block>& blocks, int count) {
    const float zone[4] = {0.3f, 0.7f, 0.7f, 0.3f};
    std::vector<unsigned char> output = input;
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            const double x = (i + 0.5) / w;
            const double y = (j + 0.5) / h;
            if (inside(zone, x, y)) {
                continue;
            }
            for (int b = 0; b < count; ++b) {
                if (!inside(blocks[b].rect, x, y)) {
                    continue;
                }
                const double u = std::clamp(x + blocks[b].offset[0], 0.0, 1.0);
                const double v = std::clamp(y + blocks[b].offset[1], 0.0, 1.0);
                for (int c = 0; c < 3; ++c) {
                    output[(static_cast<size_t>(j) * w + i) * 4 + c] =
                        static_cast<unsigned char>(std::lround(sampleLinear(input, w, h, u, v, c)));
                }
                break;
            }
        }
    }
    return output;
}

TEST_F(GlitchRendererTest, BlocksDisplaceOutsideTheZoneFirstRectangleWinsEdgesClamp) {
    const int w = 64, h = 48;
    // Edges on texel borders, displacements of whole texels but for the last block.
    const std::vector<Block> blocks = {
        // Along the left edge, pointing outwards: the edge column repeats.
        {{0.0f, 1.0f, 8.0f / w, 0.0f}, {-4.0f / w, 0.0f}},
        // Across the forbidden zone, overlapping the next block.
        {{16.0f / w, 40.0f / h, 40.0f / w, 8.0f / h}, {3.0f / w, 2.0f / h}},
        {{32.0f / w, 44.0f / h, 56.0f / w, 4.0f / h}, {-5.0f / w, -3.0f / h}},
        // The whole frame, half a texel off.
        {{0.0f, 1.0f, 1.0f, 0.0f}, {1.5f / w, -0.5f / h}},
    };
    // The blocks stand at rectangles 14, 15, 0, 1 of rectangle frame 2 and pairs 15, 0, 1, 2
    // of displacement frame 5; every other entry would move the whole frame far.
    float rects[16][64];
    float offsets[16][32];
    for (int f = 0; f < 16; ++f) {
        for (int i = 0; i < 16; ++i) {
            const float whole[4] = {0.0f, 1.0f, 1.0f, 0.0f};
            std::copy(whole, whole + 4, &rects[f][4 * i]);
            offsets[f][2 * i] = 0.2f;
            offsets[f][2 * i + 1] = 0.15f;
        }
    }
    for (int b = 0; b < 4; ++b) {
        std::copy(blocks[b].rect, blocks[b].rect + 4, &rects[2][4 * ((14 + b) % 16)]);
        std::copy(blocks[b].offset, blocks[b].offset + 2, &offsets[5][2 * ((15 + b) % 16)]);
    }

    const std::vector<uint8_t> frame = photoFrame(w, h, w, h);
    OpenGlitchRenderer renderer;
    renderer.makeOnTheFlyResource();
    KvRenderState state;
    state.glitchEnabled = true;
    for (int count : {4, 3}) {
        SCOPED_TRACE(testing::Message() << count << " blocks");
        loadFrame(renderer, frame, w, h);
        // The frame is landscape: the first pass loads the landscape tables over ours.
        renderer.applyGlitch(&state);
        renderer._loadGlitchParameters(rects, offsets);
        renderer.setGlitchSeed(seedOf(2, 14, 5, 15, count));

        loadFrame(renderer, frame, w, h);
        std::shared_ptr<CycleTextures> ring = renderer.getCycleTextures();
        const std::vector<unsigned char> input = readTexture(ring->current());
        renderer.applyGlitch(&state);
        ring = renderer.getCycleTextures();
        const std::vector<unsigned char> output = readTexture(ring->current());
        const std::vector<unsigned char> expected = referenceGlitch(input, w, h, blocks, count);

        int largest = 0;
        for (size_t i = 0; i < output.size(); ++i) {
            largest = std::max(largest, std::abs(output[i] - expected[i]));
        }
        EXPECT_LE(largest, kBlendTolerance);
        auto texel = [&](const std::vector<unsigned char>& t, int x, int y) {
            const unsigned char* p = &t[(static_cast<size_t>(y) * w + x) * 4];
            return std::vector<unsigned char>(p, p + 4);
        };
        // The centre is inside every block but never moves.
        EXPECT_EQ(texel(output, w / 2, h / 2), texel(input, w / 2, h / 2));
        // Outwards at the edge the edge column repeats.
        EXPECT_EQ(texel(output, 1, 30), texel(input, 0, 30));
        // Where blocks 1 and 2 overlap outside the zone, block 1 wins.
        EXPECT_EQ(texel(output, 34, 10), texel(input, 37, 12));
        ASSERT_NE(texel(input, 37, 12), texel(input, 29, 7));
        // Without the whole-frame block the rest of the frame stays.
        if (count == 3) {
            EXPECT_EQ(texel(output, 60, 2), texel(input, 60, 2));
        } else {
            EXPECT_NE(texel(output, 60, 2), texel(input, 60, 2));
        }
    }
    EXPECT_EQ(errorLines(), 0u);
}

TEST_F(GlitchRendererTest, SameSeedGivesByteIdenticalFramesThroughTheChain) {
    const int w = 320, h = 180, stride = 336, scanline = 184;
    const std::vector<uint8_t> original = photoFrame(w, h, stride, scanline);
    OrvaneRenderer renderer;
    renderer.makeOnTheFlyResource();
    KvRenderState state;
    state.glitchEnabled = true;
    renderer.reloadGlitchData(&state);
    auto render = [&](int seed) {
        std::vector<uint8_t> frame = original;
        renderer.setGlitchSeed(seed);
        renderer.setInputYuvDataSize(w, stride, h, scanline);
        renderer.setInputYuvData(frame.data(), NV21);
        renderer.render(&state, frame.data());
        return frame;
    };
    const std::vector<uint8_t> first = render(seedOf(0, 0, 0, 0, 10));
    render(seedOf(7, 3, 9, 1, 12));
    EXPECT_EQ(render(seedOf(0, 0, 0, 0, 10)), first);
    EXPECT_NE(render(seedOf(7, 3, 9, 1, 12)), first);
    state.glitchEnabled = false;
    EXPECT_NE(render(0), first);
}

TEST_F(GlitchRendererTest, EngineSeedReadFromOneFrameReproducesItOnALaterOne) {
#ifndef KARVEX_LUT_DIR
    GTEST_SKIP() << "the sample lookup tables are not built";
#else
    const int w = 320, h = 240, stride = 320, scanline = 240;
    const std::vector<uint8_t> original = photoFrame(w, h, stride, scanline);
    KarvexRenderInternal engine;
    engine.init(false);
    engine.setStaticLUTPath(KARVEX_LUT_DIR);
    engine.setYUVsize(w, h, stride, scanline, NV21);
    engine.initFilterByStrID("identity.cube.rgb.bin", KARVEX_EFFECT_GLITCH);
    ASSERT_TRUE(engine.needCombineShaders());

    std::vector<uint8_t> shown = original;
    engine.applyFilter(shown.data(), NV21);
    const int seed = engine.getGlitchSeed();
    ASSERT_GT(countOf(seed), 0);
    // Random frames until the configuration has moved on.
    for (int i = 0; i < 30 && engine.getGlitchSeed() == seed; ++i) {
        std::vector<uint8_t> frame = original;
        engine.applyFilter(frame.data(), NV21);
    }
    engine.setGlitchSeed(seed);
    EXPECT_EQ(engine.getGlitchSeed(), seed);
    std::vector<uint8_t> again = original;
    engine.applyFilter(again.data(), NV21);
    EXPECT_EQ(again, shown);
#endif
}

// The glitch program as it fetched inside its loop, one displaced fetch per rectangle tried.
const char s_fetchInLoopGlitch[] = R"SHADER(precision highp float;
uniform sampler2D texture;
uniform vec4 forbiddenZone;
uniform int glitch_count;
uniform vec4 rects[16];
uniform vec2 offsets[16];
varying vec4 coord;
bool inside(vec2 p, vec4 r) {
    return p.x >= r.x && p.x <= r.z && p.y >= r.w && p.y <= r.y;
}
void main() {
    vec2 p = coord.xy;
    vec4 color = texture2D(texture, p);
    if (!inside(p, forbiddenZone)) {
        for (int i = 0; i < 16; ++i) {
            if (i >= glitch_count) {
                break;
            }
            if (inside(p, rects[i])) {
                color.rgb = texture2D(texture, clamp(p + offsets[i], 0.0, 1.0)).rgb;
                break;
            }
        }
    }
    gl_FragColor = color;
}
)SHADER";

// Finding the rectangle first and fetching once after the loop gives the same bytes, with the
// compiled-in tables, ten blocks and one, in both frame shapes.
TEST_F(GlitchRendererTest, OneFetchAfterTheLoopGivesTheBytesOfTheFetchInTheLoop) {
    struct Shape {
        int width, height;
    };
    for (const Shape shape : {Shape{96, 64}, Shape{64, 96}}) {
        const std::vector<uint8_t> frame =
            photoFrame(shape.width, shape.height, shape.width, shape.height);
        for (const int seed :
             {seedOf(3, 7, 5, 2, 10), seedOf(9, 1, 12, 4, 10), seedOf(4, 9, 10, 14, 1)}) {
            SCOPED_TRACE(testing::Message()
                         << shape.width << "x" << shape.height << " seed " << seed);
            std::vector<unsigned char> input;
            std::vector<unsigned char> outputs[2];
            for (int form = 0; form < 2; ++form) {
                OpenGlitchRenderer renderer;
                renderer.makeOnTheFlyResource();
                if (form == 1) {
                    ASSERT_TRUE(
                        renderer.addShader(karvex::GLITCH, Shader::Make(s_fetchInLoopGlitch)));
                }
                KvRenderState state;
                state.glitchEnabled = true;
                // The first pass picks the tables of the frame's shape (landscape ones only
                // when they differ from the portrait ones held so far): load them either way.
                loadFrame(renderer, frame, shape.width, shape.height);
                renderer.applyGlitch(&state);
                renderer.reloadGlitchData(&state);
                renderer.setGlitchSeed(seed);
                loadFrame(renderer, frame, shape.width, shape.height);
                input = readTexture(renderer.getCycleTextures()->current());
                renderer.applyGlitch(&state);
                outputs[form] = readTexture(renderer.getCycleTextures()->current());
            }
            EXPECT_TRUE(outputs[0] != input) << "the blocks move pixels";
            EXPECT_TRUE(outputs[0] == outputs[1]);
        }
    }
}

} // namespace
