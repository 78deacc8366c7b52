#include "KarvexRender.h"
#include "engine/KarvexRenderInternal.h"

#include "GLTestSupport.h"
#include "LogRecorder.h"
#include "PackedReference.h"
#include "TempFolder.h"
#include "Tolerance.h"
#include "YuvReference.h"

#include <GLES3/gl3.h>

// After the core header, whose definitions it builds on.
#include <GLES2/gl2ext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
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
        engine.initFilterByStrID(look.table, look.flags);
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

INSTANTIATE_TEST_SUITE_P(Looks, TextureRoadLookTest, testing::ValuesIn(kEffectLooks),
                         [](const testing::TestParamInfo<EffectLook>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
