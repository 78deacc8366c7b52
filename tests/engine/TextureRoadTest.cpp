#include "KarvexRender.h"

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
constexpr int kWidth = 96;
constexpr int kHeight = 64;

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

} // namespace
